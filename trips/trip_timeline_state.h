// The trip of the recording playing, seen as one timeline: its recordings one after another
// in channel-0 frames (each recording's frame count once it has been read, until then its
// length in the catalogue times the frame rate of the recording playing), its route (the valid
// fixes of all its recordings, in order) and where its event recordings are. Answers where a frame
// of the recording playing lies on the trip, and which recording and frame a point of the trip, a
// fix of the route or a point of a graph's time axis stands for (trips/trip_timeline.h does the
// arithmetic).
//
// The fixes come from the recordings' GPS text records, read on a worker thread of its own
// (a whole recording is read for them, which takes a while on a long trip), together with the
// speeds and G-sensor readings the graphs show over the trip and each recording's channel-0
// pictures: the worker gets the files' paths as values and hands each recording's readings
// back to the user-interface thread as values, in trip order, so the route grows from its
// start and its indices never change. A recording read gives the timeline its frame count
// (a length the catalogue does not know, an unfinished file's, becomes one, and the last
// partial second of every recording is on the timeline). routeChanged() says the route, the
// readings, the frames or the trip changed.
//
// User-interface thread only, apart from the readers, each a background job
// (platform/background_job.h) that shares no field with it: a reader gets its paths by value,
// stops at its stop token (looked at before every sample it reads) and posts its results to
// this object's thread (dropped when they belong to a trip left since, or when this object is
// gone). Leaving a trip never waits for its reader: the job is cancelled and kept aside,
// joined once it no longer runs (at the next change of trip) or on teardown.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/background_job.h"
#include "telemetry/map_script.h"
#include "telemetry/trip_graph.h"
#include "trips/trip_reader.h"
#include "trips/trip_timeline.h"
#include "trips/trips.h"

namespace kestro {

// A recording of the trip and one of its frames.
struct TripEntryTarget {
    int entry = 0;  // the catalogue's entry number
    int frame = 0;  // channel-0 frame of that recording

    friend bool operator==(const TripEntryTarget&, const TripEntryTarget&) = default;
};

class TripTimelineState : public QObject {
    Q_OBJECT

  public:
    explicit TripTimelineState(QObject* parent = nullptr);
    ~TripTimelineState() override;  // the worker stops and is joined
    TripTimelineState(const TripTimelineState&) = delete;
    TripTimelineState& operator=(const TripTimelineState&) = delete;

    // The recording playing is one of trip `plan` (CardCatalogue::TripPlanOf of the card
    // entry playing) at `frameRate` frames a second. The timeline follows the trip when
    // there is one and the rate is known; otherwise it is off. Another trip than the one
    // followed reads its fixes afresh; the same trip (the next recording of the trip) keeps
    // what it has.
    void Follow(const TripPlan& plan, int frameRate);
    // Off: no trip (a recording outside the trips view, a stop).
    void Clear();

    bool Active() const { return m_trip >= 0; }
    int Trip() const { return m_trip; }
    // The trip's recordings in playing order.
    const std::vector<int>& Entries() const { return m_entries; }
    int FrameRate() const { return m_frameRate; }
    // Frames of the whole trip.
    int64_t FrameCount() const;
    // The trip frame of frame `frame` of `entry`; -1 when the entry is not in the trip.
    int64_t PositionOf(int entry, int frame) const;
    // What a trip frame, a fix of the route or a graph point stands for (nothing when the
    // timeline is off or the point is outside what is known).
    std::optional<TripEntryTarget> TargetOfTripFrame(int64_t tripFrame) const;
    std::optional<TripEntryTarget> TargetOfFix(int fixIndex) const;
    std::optional<TripEntryTarget> TargetOfGraphX(int x, int x0, int axisWidth) const;

    // The route read so far (the recordings read, from the first on), the indices of its
    // fixes that are in event recordings, and the fix the car is at when frame `frame` of
    // `entry` plays (the last fix shown at or before it; -1 before the first).
    std::vector<RoutePoint> Route() const;
    std::vector<int> EventFixes() const;
    int FixAt(int entry, int frame) const;
    // Trip frames [first, end) of each event recording, for marks on the timeline.
    std::vector<std::pair<int64_t, int64_t>> EventSpans() const;
    // The speeds and G-sensor readings of the recordings read so far, in trip frames, for
    // the graphs over the trip; a reading past its recording's last frame (never shown) is
    // left out. The axis is the whole trip's frames.
    TripGraphValues GraphValues() const;
    // Recordings whose fixes have been read (a prefix of the trip).
    int RecordingsRead() const { return m_recordingsRead; }

    // Tests: handed to the workers started from now on (see TelemetryReadHook).
    void SetReadHookForTest(TelemetryReadHook hook) { m_readHook = std::move(hook); }
    // Tests: readers told to stop that have not been joined yet.
    int StoppedWorkersForTest() const { return static_cast<int>(m_stopped.size()); }

  signals:
    // The trip changed (followed, left) or more of its route and readings were read.
    void routeChanged();

  private:
    int FileOf(int entry) const;
    void StartReading(std::vector<std::string> paths);
    void OnRecordingRead(uint64_t generation, int file, RecordingTelemetry read);
    // Tells the reader to stop and keeps it aside without waiting for it.
    void StopWorker();
    // Joins the readers kept aside that no longer run.
    void JoinEndedWorkers();

    // User-interface thread only.
    int m_trip = -1;
    int m_frameRate = 0;
    std::vector<int> m_entries;
    std::vector<bool> m_eventRecording;      // per recording of the trip
    std::vector<TripFileSpan> m_spans;       // per recording: frames and fix frames
    std::vector<RecordingTelemetry> m_read;  // per recording read
    int m_recordingsRead = 0;
    uint64_t m_generation = 0;  // a new trip (or none) takes the next number
    TelemetryReadHook m_readHook;
    // The reader of the trip followed, and the readers of trips left, told to stop. Owned
    // here (user-interface thread only); each job's thread shares with this object only what
    // BackgroundJob guards (its stop token, its running flag).
    std::unique_ptr<BackgroundJob> m_worker;
    std::vector<std::unique_ptr<BackgroundJob>> m_stopped;
};

}  // namespace kestro
