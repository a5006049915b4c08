/*
 * Keeps the followed trip as parallel lists with one slot per recording and answers position
 * questions from them. Follow fills the slots with provisional lengths and starts a background
 * job, which reads the recordings in trip order and queues each result to this object's thread.
 * There OnRecordingRead stores it and emits routeChanged. Slots below m_recordingsRead have been
 * read, and Route, EventFixes, FixAt and GraphValues look no further. m_generation goes up
 * whenever a trip is taken up or left, so results still queued from an earlier job can be told
 * apart.
 */
#include "trips/trip_timeline_state.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace kestro {

TripTimelineState::TripTimelineState(QObject* parent) : QObject(parent) {}

TripTimelineState::~TripTimelineState() {
    StopWorker();
    // Each was told to stop; a job joins as it goes: no thread outlives this object.
    m_stopped.clear();
}

// Cancelling only asks the job to stop, so it moves to m_stopped rather than being destroyed here,
// which would make the user-interface thread wait for it. The sweep afterwards picks up jobs that
// have ended by now.
void TripTimelineState::StopWorker() {
    if (m_worker) {
        m_worker->Cancel();
        m_stopped.push_back(std::move(m_worker));
    }
    JoinEndedWorkers();
}

void TripTimelineState::JoinEndedWorkers() {
    std::erase_if(m_stopped, [](const std::unique_ptr<BackgroundJob>& job) {
        if (job->Running()) {
            return false;
        }
        job->Join();  // past its last act: only the thread's exit is left
        return true;
    });
}

void TripTimelineState::Follow(const TripPlan& plan, int frameRate) {
    if (plan.trip < 0 || plan.recordings.empty() || frameRate <= 0) {
        Clear();
        return;
    }
    std::vector<int> entries;
    for (const TripPlanRecording& recording : plan.recordings) {
        entries.push_back(recording.entry);
    }
    // The entries are compared as well as the trip number, so the same number with a different
    // list of recordings starts afresh. A changed frame rate does too, because the provisional
    // lengths depend on it.
    if (plan.trip == m_trip && frameRate == m_frameRate && entries == m_entries) {
        return;  // the next recording of the same trip: the timeline goes on
    }
    StopWorker();
    // Raised before StartReading, which copies the number into the new job.
    ++m_generation;
    m_trip = plan.trip;
    m_frameRate = frameRate;
    m_entries = std::move(entries);
    // The per-recording lists are all resized to m_entries here; the queries index them with the
    // same file number and rely on equal sizes.
    m_eventRecording.assign(m_entries.size(), false);
    m_spans.assign(m_entries.size(), TripFileSpan{});
    m_read.assign(m_entries.size(), {});
    m_recordingsRead = 0;
    std::vector<std::string> paths(m_entries.size());
    for (size_t i = 0; i < plan.recordings.size(); ++i) {
        const TripPlanRecording& recording = plan.recordings[i];
        // Until the recording is read: the frame count its header states where the probe
        // had only that, else its whole seconds.
        m_spans[i].frames = recording.frameCount > 0
                                ? recording.frameCount
                                : std::max(recording.durationSec, 0) * frameRate;
        m_eventRecording[i] = recording.event;
        paths[i] = recording.path;
    }
    StartReading(std::move(paths));
    emit routeChanged();
}

void TripTimelineState::Clear() {
    // Clearing when already off emits nothing, so repeated calls cause no needless updates.
    if (!Active()) {
        return;
    }
    StopWorker();
    ++m_generation;
    m_trip = -1;
    m_frameRate = 0;
    m_entries.clear();
    m_eventRecording.clear();
    m_spans.clear();
    m_read.clear();
    m_recordingsRead = 0;
    emit routeChanged();
}

void TripTimelineState::StartReading(std::vector<std::string> paths) {
    const uint64_t generation = m_generation;
    auto job = std::make_unique<BackgroundJob>();
    // The job gets its own copies of the generation, hook and paths, so later changes to the
    // members do not reach it.
    job->Start(
        [this, generation, hook = m_readHook, paths = std::move(paths)](std::stop_token stop,
                                                                        const JobProgress&) {
            for (size_t file = 0; file < paths.size() && !stop.stop_requested(); ++file) {
                // An empty path still produces an empty result, so its slot counts as read and the
                // recordings after it keep their place.
                RecordingTelemetry read = paths[file].empty()
                                              ? RecordingTelemetry()
                                              : ReadRecordingTelemetry(paths[file], stop, hook);
                // A stop may have cut the reading short; the partial result is dropped rather than
                // posted as a whole recording.
                if (stop.stop_requested()) {
                    break;
                }
                // To this object's thread; dropped there if it has gone by then.
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, file = static_cast<int>(file),
                     read = std::move(read)]() mutable {
                        OnRecordingRead(generation, file, std::move(read));
                    },
                    Qt::QueuedConnection);
            }
        },
        // No progress box: each recording read is handed over as it comes, and the end needs
        // no word (Running() turns false).
        {}, [] {});
    m_worker = std::move(job);
}

void TripTimelineState::OnRecordingRead(uint64_t generation, int file, RecordingTelemetry read) {
    // Cancelling a job does not withdraw results it has already queued, so one can arrive after
    // the trip changed. Its file number could fit the new trip, and only the generation shows that
    // it does not belong.
    if (generation != m_generation || file < 0 || file >= static_cast<int>(m_read.size())) {
        return;  // from a trip left since
    }
    TripFileSpan& span = m_spans[static_cast<size_t>(file)];
    // With no pictures counted, as when the file could not be opened, the provisional length
    // stays. A new length moves the trip frames of all later recordings, but not the route's fix
    // indices.
    if (read.frames > 0) {
        // The pictures the recording holds: a length the catalogue did not know, and the
        // last partial second its whole seconds leave out.
        span.frames = read.frames;
    }
    span.fixFrames.clear();
    for (const TripFix& fix : read.fixes) {
        span.fixFrames.push_back(fix.frame);
    }
    m_read[static_cast<size_t>(file)] = std::move(read);
    m_recordingsRead = std::max(m_recordingsRead, file + 1);
    emit routeChanged();
}

int TripTimelineState::FileOf(int entry) const {
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

int64_t TripTimelineState::FrameCount() const {
    return TripFrameCount(m_spans);
}

// A negative frame counts as the recording's first; there is no upper limit, so a frame past its
// end lands beyond it on the trip.
int64_t TripTimelineState::PositionOf(int entry, int frame) const {
    const int file = FileOf(entry);
    if (file < 0) {
        return -1;
    }
    return TripFrameOf(m_spans, TripSeekTarget{file, std::max(frame, 0)});
}

namespace {

std::optional<TripEntryTarget> ToEntryTarget(const std::vector<int>& entries,
                                             const std::optional<TripSeekTarget>& target) {
    if (!target || target->file < 0 || target->file >= static_cast<int>(entries.size())) {
        return std::nullopt;
    }
    return TripEntryTarget{entries[static_cast<size_t>(target->file)], target->frame};
}

}  // namespace

std::optional<TripEntryTarget> TripTimelineState::TargetOfTripFrame(int64_t tripFrame) const {
    return ToEntryTarget(m_entries, SeekTargetOfTripFrame(m_spans, tripFrame));
}

std::optional<TripEntryTarget> TripTimelineState::TargetOfFix(int fixIndex) const {
    return ToEntryTarget(m_entries, SeekTargetOfFix(m_spans, fixIndex));
}

std::optional<TripEntryTarget> TripTimelineState::TargetOfGraphX(int x, int x0,
                                                                 int axisWidth) const {
    return ToEntryTarget(m_entries, SeekTargetOfGraphX(m_spans, x, x0, axisWidth));
}

std::vector<RoutePoint> TripTimelineState::Route() const {
    std::vector<RoutePoint> route;
    for (int file = 0; file < m_recordingsRead; ++file) {
        for (const TripFix& fix : m_read[static_cast<size_t>(file)].fixes) {
            route.push_back(fix.point);
        }
    }
    return route;
}

std::vector<int> TripTimelineState::EventFixes() const {
    std::vector<int> indices;
    int index = 0;
    for (int file = 0; file < m_recordingsRead; ++file) {
        const size_t count = m_read[static_cast<size_t>(file)].fixes.size();
        // The index also runs on through recordings that are not events, to match the order of
        // Route(). With 3 fixes in a plain recording and 2 in an event one, the result is 3 and 4.
        for (size_t i = 0; i < count; ++i, ++index) {
            if (m_eventRecording[static_cast<size_t>(file)]) {
                indices.push_back(index);
            }
        }
    }
    return indices;
}

int TripTimelineState::FixAt(int entry, int frame) const {
    const int file = FileOf(entry);
    if (file < 0 || file >= m_recordingsRead) {
        return -1;
    }
    int before = 0;  // fixes of the recordings before
    for (int i = 0; i < file; ++i) {
        before += static_cast<int>(m_read[static_cast<size_t>(i)].fixes.size());
    }
    const std::vector<TripFix>& fixes = m_read[static_cast<size_t>(file)].fixes;
    // Finds the first fix shown after the frame; the one before it is the answer. The search needs
    // fix frames in ascending order. With 5 fixes in earlier recordings and fixes here at 0, 30
    // and 60, frame 45 gives 5 + 2 - 1 = 6.
    const auto after = std::upper_bound(fixes.begin(), fixes.end(), frame,
                                        [](int f, const TripFix& fix) { return f < fix.frame; });
    if (after == fixes.begin()) {
        return before > 0 ? before - 1 : -1;  // still at the last fix of the recordings before
    }
    return before + static_cast<int>(after - fixes.begin()) - 1;
}

std::vector<std::pair<int64_t, int64_t>> TripTimelineState::EventSpans() const {
    std::vector<std::pair<int64_t, int64_t>> spans;
    int64_t start = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        const int64_t end = start + std::max(m_spans[i].frames, 0);
        // Recordings not yet read take part with their provisional lengths, so marks can move as
        // reading goes on. One without frames would give an empty span and is skipped. Lengths of
        // 900 and 600 with the second an event give [900, 1500).
        if (m_eventRecording[i] && end > start) {
            spans.emplace_back(start, end);
        }
        start = end;
    }
    return spans;
}

TripGraphValues TripTimelineState::GraphValues() const {
    TripGraphValues values;
    values.frameCount = FrameCount();
    int64_t start = 0;
    for (int file = 0; file < m_recordingsRead; ++file) {
        const RecordingTelemetry& read = m_read[static_cast<size_t>(file)];
        const int frames = std::max(m_spans[static_cast<size_t>(file)].frames, 0);
        // Each reading is copied, so shifting its frame leaves the stored one relative to its
        // recording.
        for (SpeedReading reading : read.speeds) {
            // Without this test, a reading at frame 905 of a 900-frame recording would appear at
            // frame 5 of the next one.
            if (reading.frame < frames) {
                reading.frame += start;
                values.speeds.push_back(reading);
            }
        }
        for (GReading reading : read.gValues) {
            if (reading.frame < frames) {
                reading.frame += start;
                values.gValues.push_back(reading);
            }
        }
        start += frames;
    }
    return values;
}

}  // namespace kestro
