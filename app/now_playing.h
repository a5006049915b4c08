// What is playing, in one place: the item (a card entry or a PC file, and its row), the
// recording followed (the tag the engine gives each recording it plays, carried by its frame
// reports), the trip it is played in (TripTimelineState: the trip as one timeline), the seek
// slider's frame of reference (the recording's frames, or the trip's while a trip plays as
// one) with its range, marks and length text, and the clip export's In and Out marks, kept
// as frames of the recording they were set in.
//
// The playback attachment feeds it from the engine's messages and the calls it routes
// (PlaybackSource, PlaybackView), without another interface of the engine; the telemetry, the
// export, the card list and the slider's one writer connect to its signals:
//   recordingChanged()  a play request is under way, or a trip's next recording took over
//                       (the speed, the map and the frame count start afresh)
//   frameShown(frame)   a frame report of the recording followed (a report of a recording
//                       already left is dropped here)
//   tripChanged()       the trip followed changed, or more of it was read
//   sliderChanged()     the slider's range, event spans or length text changed
//   marksChanged()      the marks changed or moved on the slider
//
// The marks stay while the same trip plays on (the next recording, a seek into another of
// its recordings): a mark keeps its recording and frame, so its place on the trip's slider
// stays. Any other recording opened clears them, and so do Esc and Stop.
//
// User-interface thread only; no widgets (the trip reader is TripTimelineState's background
// job).
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/playback_engine.h"
#include "trips/trip_timeline_state.h"
#include "trips/trips.h"

namespace kestro {

// The item playing: which list, its row there and, for the card list, its catalogue entry.
struct PlayingItem {
    ActiveList list = ActiveList::Card;
    int row = 0;     // the row handed to playback last (0 before any)
    int entry = -1;  // card entry; -1 for a PC file

    friend bool operator==(const PlayingItem&, const PlayingItem&) = default;
};

class NowPlaying : public QObject {
    Q_OBJECT

  public:
    explicit NowPlaying(QObject* parent = nullptr);
    ~NowPlaying() override;
    NowPlaying(const NowPlaying&) = delete;
    NowPlaying& operator=(const NowPlaying&) = delete;

    // ---- Fed by the playback attachment -------------------------------------------------
    // A play request is under way (UM_PLAY_ITEM): a recording other than the one shown
    // comes.
    void PlayRequested();
    // The item the play request plays (the card list's playable row and its entry, or the
    // PC list's row); previous and next go on from its row.
    void SetItem(const PlayingItem& item) { m_item = item; }
    // The trip's next recording took over without a stop (UM_NEXT_RECORDING).
    void NextRecordingTaken(const PlayingItem& item);
    // The recording `item` is open (UM_SEEK_RESET) at `frameRate` frames a second, played
    // in trip `trip` (trip -1: alone). The timeline follows the trip or goes off; the marks
    // stay when the same trip plays on, else they go.
    void RecordingOpened(const PlayingItem& item, int frameRate, const TripPlan& trip);
    // Stop: no trip, no marks; the item stays (Play starts it again).
    void Stopped();
    // The engine's range (its last frame) and length text of the recording.
    void SetRecordingRange(int lastFrame);
    void SetRecordingLengthText(const std::string& text);
    // The frame of the recording the slider stands at (the engine's slider position).
    void SetSliderFrame(int frame) { m_sliderFrame = frame; }
    // A frame report (UM_TELEMETRY) of the recording tagged `reportTag` while the engine
    // plays the one tagged `playingTag`: frameShown for the recording followed; false, and
    // nothing, for one already left.
    bool ReportFrame(int frame, intptr_t reportTag, intptr_t playingTag);

    // ---- What is playing -----------------------------------------------------------------
    const PlayingItem& Item() const { return m_item; }
    // The tag of the recording whose frames were last reported.
    intptr_t RecordingTag() const { return m_tag; }
    // The last frame reported (of the recording playing).
    int Frame() const { return m_frame; }
    TripTimelineState& Trip() { return m_trip; }
    const TripTimelineState& Trip() const { return m_trip; }

    // ---- The seek slider -----------------------------------------------------------------
    // Its range's end: the trip's frames while a trip plays as one, else the recording's.
    int SliderMaximum() const;
    // The length text: the trip's length while a trip plays as one, else the engine's.
    std::string LengthText() const;
    // The event recordings' spans on the trip's slider (none outside a trip).
    std::vector<std::pair<int, int>> SliderSpans() const;
    // The slider position of frame `frame` of the recording playing, and of the slider frame.
    int SliderPositionOf(int frame) const;
    int SliderPosition() const { return SliderPositionOf(m_sliderFrame); }
    // The slider position of the recording playing's first frame (0 outside a trip).
    int SliderOrigin() const { return SliderPositionOf(0); }
    // The recording and frame at slider position `position`: in a trip, the recording of
    // the trip that holds it; else the recording playing. Nothing when there is none.
    std::optional<TripEntryTarget> TargetOfSliderPosition(int position) const;

    // ---- The clip export's marks ----------------------------------------------------------
    // Set at slider position `position`; a mark that would cross the other swaps with it
    // (In <= Out always).
    void SetInMarkAt(int position);
    void SetOutMarkAt(int position);
    // Both as slider positions at once (the slider's own menu); nothing for a mark gone.
    void SetMarksAt(std::optional<int> in, std::optional<int> out);
    void ClearMarks();
    // The marks as slider positions, for the slider to draw.
    std::optional<int> InMarkPosition() const;
    std::optional<int> OutMarkPosition() const;
    // The marks in frames of the recording playing (what the export takes): a mark in an
    // earlier recording of the trip is its first frame, one in a later one counts on past
    // its end.
    std::optional<int> InMarkFrame() const;
    std::optional<int> OutMarkFrame() const;

  signals:
    void recordingChanged();
    void frameShown(int frame);
    void tripChanged();
    void sliderChanged();
    void marksChanged();

  private:
    // A mark: the recording it was set in (its entry; -1 a PC file) and its frame there.
    struct Mark {
        int entry = -1;
        int frame = 0;
    };
    std::optional<Mark> MarkAt(int position) const;
    std::optional<int> PositionOf(const std::optional<Mark>& mark) const;
    std::optional<int> FrameOf(const std::optional<Mark>& mark) const;
    // Keeps In <= Out by their positions.
    void OrderMarks();

    // User-interface thread only.
    PlayingItem m_item;
    intptr_t m_tag = 0;
    int m_frame = 0;
    int m_sliderFrame = 0;
    int m_recordingLastFrame = 0;
    std::string m_recordingLengthText;
    TripTimelineState m_trip;
    std::optional<Mark> m_in;
    std::optional<Mark> m_out;
};

}  // namespace kestro
