// What is playing (NowPlaying) without a window: the frame reports of a recording already
// left are dropped; the slider's range and length text are the recording's, or the trip's
// while a trip plays as one; the clip export's marks keep In <= Out, stay while the same trip
// plays on (their places on the trip's slider unchanged, counted in the frames of the
// recording playing) and go when another recording or trip opens, or at Stop.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/now_playing.h"

namespace kestro {
namespace {

constexpr int kFps = 30;

// A trip of three 4-second recordings (entries 10, 11, 12) whose files are not read (no
// paths): the timeline keeps their lengths.
TripPlan ThreeRecordings(int trip = 0) {
    TripPlan plan;
    plan.trip = trip;
    for (int entry = 10; entry < 13; ++entry) {
        plan.recordings.push_back({entry, 4, 0, entry == 12, {}});
    }
    return plan;
}

PlayingItem Card(int row, int entry) {
    return {ActiveList::Card, row, entry};
}

TEST(NowPlaying, DropsTheFrameReportsOfARecordingLeft) {
    NowPlaying now;
    std::vector<int> shown;
    QObject::connect(&now, &NowPlaying::frameShown, [&](int frame) { shown.push_back(frame); });
    EXPECT_TRUE(now.ReportFrame(5, 7, 7));
    EXPECT_FALSE(now.ReportFrame(119, 7, 8));  // the trip's next recording plays on
    EXPECT_TRUE(now.ReportFrame(0, 8, 8));
    EXPECT_EQ(shown, (std::vector<int>{5, 0}));
    EXPECT_EQ(now.Frame(), 0);
    EXPECT_EQ(now.RecordingTag(), 8);
}

TEST(NowPlaying, TheSliderIsTheRecordingsOrTheTrips) {
    NowPlaying now;
    int changes = 0;
    QObject::connect(&now, &NowPlaying::sliderChanged, [&] { ++changes; });
    now.RecordingOpened(Card(1, 10), kFps, {});
    now.SetRecordingRange(120);
    now.SetRecordingLengthText("/ 00:04");
    EXPECT_GE(changes, 2);
    EXPECT_EQ(now.SliderMaximum(), 120);
    EXPECT_EQ(now.LengthText(), "/ 00:04");
    EXPECT_TRUE(now.SliderSpans().empty());
    EXPECT_EQ(now.SliderPositionOf(30), 30);

    // The second recording of the trip: the whole trip, whatever the engine says of the
    // recording.
    now.RecordingOpened(Card(2, 11), kFps, ThreeRecordings());
    now.SetRecordingLengthText("/ 00:04");
    EXPECT_EQ(now.SliderMaximum(), 3 * 4 * kFps);
    EXPECT_EQ(now.LengthText(), LengthLabel(12));
    EXPECT_EQ(now.SliderSpans(), (std::vector<std::pair<int, int>>{{240, 360}}));
    EXPECT_EQ(now.SliderPositionOf(30), 150);
    EXPECT_EQ(now.SliderOrigin(), 120);
    EXPECT_EQ(now.TargetOfSliderPosition(250), (TripEntryTarget{12, 10}));

    now.Stopped();
    EXPECT_FALSE(now.Trip().Active());
    EXPECT_EQ(now.SliderMaximum(), 120);
    EXPECT_EQ(now.LengthText(), "/ 00:04");
}

// Set In and then Out at slider positions: a mark that would cross the other swaps with it.
TEST(NowPlaying, MarksKeepInBeforeOut) {
    const struct {
        int in, out;
        int expectedIn, expectedOut;
    } cases[] = {{10, 50, 10, 50}, {50, 10, 10, 50}, {30, 30, 30, 30}};
    for (const auto& c : cases) {
        NowPlaying now;
        now.RecordingOpened(Card(1, 10), kFps, {});
        now.SetInMarkAt(c.in);
        now.SetOutMarkAt(c.out);
        EXPECT_EQ(now.InMarkPosition(), c.expectedIn) << c.in << " " << c.out;
        EXPECT_EQ(now.OutMarkPosition(), c.expectedOut) << c.in << " " << c.out;
        EXPECT_EQ(now.InMarkFrame(), c.expectedIn);
        EXPECT_EQ(now.OutMarkFrame(), c.expectedOut);
    }
    // Out first, then an In past it: In takes the Out's place, Out the new one.
    NowPlaying now;
    now.RecordingOpened(Card(1, 10), kFps, {});
    now.SetOutMarkAt(40);
    now.SetInMarkAt(90);
    EXPECT_EQ(now.InMarkPosition(), 40);
    EXPECT_EQ(now.OutMarkPosition(), 90);
}

TEST(NowPlaying, MarksStayWhileTheSameTripPlaysOn) {
    NowPlaying now;
    int marksChanged = 0;
    QObject::connect(&now, &NowPlaying::marksChanged, [&] { ++marksChanged; });
    now.RecordingOpened(Card(1, 10), kFps, ThreeRecordings());
    now.SetInMarkAt(90);  // frame 90 of the first recording
    now.SetOutMarkAt(110);
    EXPECT_EQ(now.InMarkFrame(), 90);
    EXPECT_EQ(now.OutMarkFrame(), 110);

    // Played on into the second recording (and again at its UM_SEEK_RESET).
    now.NextRecordingTaken(Card(2, 11));
    now.RecordingOpened(Card(2, 11), kFps, ThreeRecordings());
    EXPECT_EQ(now.InMarkPosition(), 90);
    EXPECT_EQ(now.OutMarkPosition(), 110);
    // In the frames of the recording playing: both lie before it.
    EXPECT_EQ(now.InMarkFrame(), 0);
    EXPECT_EQ(now.OutMarkFrame(), 0);
    now.SetOutMarkAt(150);  // frame 30 of the second recording
    EXPECT_EQ(now.OutMarkFrame(), 30);
    EXPECT_EQ(now.InMarkPosition(), 90);

    // A seek into the third recording (a play request of the same trip).
    now.PlayRequested();
    now.RecordingOpened(Card(3, 12), kFps, ThreeRecordings());
    EXPECT_EQ(now.InMarkPosition(), 90);
    EXPECT_EQ(now.OutMarkPosition(), 150);

    // Another trip, a recording alone, Stop: the marks go.
    const auto clears = [&](const std::function<void()>& open) {
        now.RecordingOpened(Card(3, 12), kFps, ThreeRecordings());
        now.SetInMarkAt(10);
        open();
        return !now.InMarkPosition() && !now.OutMarkPosition();
    };
    EXPECT_TRUE(clears([&] { now.RecordingOpened(Card(1, 10), kFps, ThreeRecordings(1)); }));
    EXPECT_TRUE(clears([&] { now.RecordingOpened(Card(1, 10), kFps, {}); }));
    EXPECT_TRUE(clears([&] { now.Stopped(); }));
    EXPECT_GT(marksChanged, 0);
}

}  // namespace
}  // namespace kestro
