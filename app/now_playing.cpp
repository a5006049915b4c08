/*
 * Holds the playing item, its trip timeline and the export marks, and converts between frames of a
 * recording and positions on the slider. While a trip is active, a slider position is a frame of
 * the whole trip; otherwise it is the recording's own frame. Marks are stored as entry and frame
 * and turned into positions only when asked for, so they follow the timeline as it grows. Changes
 * come in through the playback calls and leave as signals, after which listeners read the new
 * values back.
 */
#include "app/now_playing.h"

#include <algorithm>
#include <climits>

namespace kestro {

namespace {

// Trip frames are counted in 64 bits but the slider takes an int, so values out of range stop at
// the limit instead of wrapping.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

NowPlaying::NowPlaying(QObject* parent) : QObject(parent) {
    connect(&m_trip, &TripTimelineState::routeChanged, this, [this] {
        emit tripChanged();
        emit sliderChanged();
        // The recordings read give the trip its frames: the marks' places move with them.
        if (m_in || m_out) {
            emit marksChanged();
        }
    });
}

NowPlaying::~NowPlaying() = default;

void NowPlaying::PlayRequested() {
    m_frame = 0;
    emit recordingChanged();
}

void NowPlaying::NextRecordingTaken(const PlayingItem& item) {
    m_item = item;
    m_frame = 0;
    emit recordingChanged();
}

void NowPlaying::RecordingOpened(const PlayingItem& item, int frameRate, const TripPlan& trip) {
    m_item = item;
    // The old trip and its entries are copied before Follow replaces them; comparing afterwards
    // shows whether the same trip plays on. A recording played alone never counts as the same
    // trip, so opening it again clears the marks.
    const int tripBefore = m_trip.Active() ? m_trip.Trip() : -1;
    const std::vector<int> entriesBefore = m_trip.Entries();
    m_trip.Follow(trip, frameRate);  // routeChanged when the trip changes
    const bool sameTrip =
        m_trip.Active() && m_trip.Trip() == tripBefore && m_trip.Entries() == entriesBefore;
    if (!sameTrip) {
        ClearMarks();
    }
    emit sliderChanged();
}

void NowPlaying::Stopped() {
    m_trip.Clear();  // leaving a trip changes the slider (tripChanged, sliderChanged)
    ClearMarks();
}

void NowPlaying::SetRecordingRange(int lastFrame) {
    m_recordingLastFrame = lastFrame;
    emit sliderChanged();
}

void NowPlaying::SetRecordingLengthText(const std::string& text) {
    m_recordingLengthText = text;
    emit sliderChanged();
}

bool NowPlaying::ReportFrame(int frame, intptr_t reportTag, intptr_t playingTag) {
    if (reportTag != playingTag) {
        return false;  // a recording already left: a trip's next one plays on
    }
    m_tag = reportTag;
    m_frame = frame;
    emit frameShown(frame);
    return true;
}

int NowPlaying::SliderMaximum() const {
    if (m_trip.Active()) {
        return ClampToInt(m_trip.FrameCount());
    }
    return m_recordingLastFrame;
}

std::string NowPlaying::LengthText() const {
    if (m_trip.Active() && m_trip.FrameRate() > 0) {
        // Whole seconds only: 1000 frames at 30 a second give 33. A rate of zero is kept out of
        // the division by the test above.
        return LengthLabel(ClampToInt(m_trip.FrameCount() / m_trip.FrameRate()));
    }
    return m_recordingLengthText;
}

std::vector<std::pair<int, int>> NowPlaying::SliderSpans() const {
    std::vector<std::pair<int, int>> spans;
    if (!m_trip.Active()) {
        return spans;
    }
    for (const auto& [first, end] : m_trip.EventSpans()) {
        spans.emplace_back(ClampToInt(first), ClampToInt(end));
    }
    return spans;
}

int NowPlaying::SliderPositionOf(int frame) const {
    if (m_trip.Active()) {
        const int64_t tripFrame = m_trip.PositionOf(m_item.entry, frame);
        // A negative position means the timeline does not hold this entry; the plain frame is then
        // used.
        if (tripFrame >= 0) {
            return ClampToInt(tripFrame);
        }
    }
    return frame;
}

std::optional<TripEntryTarget> NowPlaying::TargetOfSliderPosition(int position) const {
    if (m_trip.Active()) {
        return m_trip.TargetOfTripFrame(position);
    }
    return TripEntryTarget{m_item.entry, std::max(position, 0)};
}

// ---- Marks ---------------------------------------------------------------------------------

std::optional<NowPlaying::Mark> NowPlaying::MarkAt(int position) const {
    if (m_trip.Active()) {
        if (const std::optional<TripEntryTarget> target = m_trip.TargetOfTripFrame(position)) {
            return Mark{target->entry, target->frame};
        }
        return std::nullopt;
    }
    return Mark{m_item.entry, std::max(position, 0)};
}

std::optional<int> NowPlaying::PositionOf(const std::optional<Mark>& mark) const {
    if (!mark) {
        return std::nullopt;
    }
    if (m_trip.Active()) {
        const int64_t tripFrame = m_trip.PositionOf(mark->entry, mark->frame);
        if (tripFrame >= 0) {
            return ClampToInt(tripFrame);
        }
    }
    return mark->frame;
}

std::optional<int> NowPlaying::FrameOf(const std::optional<Mark>& mark) const {
    if (!mark) {
        return std::nullopt;
    }
    if (mark->entry == m_item.entry) {
        return mark->frame;
    }
    // In another recording of the trip: counted from the first frame of the one playing.
    const std::optional<int> position = PositionOf(mark);
    // If the playing recording starts at trip frame 900, a mark at trip frame 2000 becomes 1100,
    // and one at 400 would be -500 and becomes 0.
    return std::max(position.value_or(0) - SliderOrigin(), 0);
}

void NowPlaying::OrderMarks() {
    const std::optional<int> in = PositionOf(m_in);
    const std::optional<int> out = PositionOf(m_out);
    // Whole marks are swapped, so each keeps the recording and frame it was set with.
    if (in && out && *in > *out) {
        std::swap(m_in, m_out);
    }
}

void NowPlaying::SetInMarkAt(int position) {
    const std::optional<Mark> mark = MarkAt(position);
    if (!mark) {
        return;
    }
    const std::optional<int> out = PositionOf(m_out);
    // With Out at 500, setting In at 800 makes In 500 and Out 800. Equal positions do not swap, so
    // a range of a single frame can be marked.
    if (out && position > *out) {
        m_in = m_out;  // it would cross the Out mark: the two swap
        m_out = mark;
    } else {
        m_in = mark;
    }
    emit marksChanged();
}

void NowPlaying::SetOutMarkAt(int position) {
    const std::optional<Mark> mark = MarkAt(position);
    if (!mark) {
        return;
    }
    const std::optional<int> in = PositionOf(m_in);
    if (in && position < *in) {
        m_out = m_in;  // it would cross the In mark: the two swap
        m_in = mark;
    } else {
        m_out = mark;
    }
    emit marksChanged();
}

void NowPlaying::SetMarksAt(std::optional<int> in, std::optional<int> out) {
    // A position that no recording of the trip holds leaves that mark empty.
    m_in = in ? MarkAt(*in) : std::nullopt;
    m_out = out ? MarkAt(*out) : std::nullopt;
    OrderMarks();
    emit marksChanged();
}

void NowPlaying::ClearMarks() {
    // Without marks nothing is signalled, so a Stop or a newly opened recording does not make the
    // slider redraw them for nothing.
    if (!m_in && !m_out) {
        return;
    }
    m_in.reset();
    m_out.reset();
    emit marksChanged();
}

std::optional<int> NowPlaying::InMarkPosition() const {
    return PositionOf(m_in);
}

std::optional<int> NowPlaying::OutMarkPosition() const {
    return PositionOf(m_out);
}

std::optional<int> NowPlaying::InMarkFrame() const {
    return FrameOf(m_in);
}

std::optional<int> NowPlaying::OutMarkFrame() const {
    return FrameOf(m_out);
}

}  // namespace kestro
