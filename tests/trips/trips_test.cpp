// Trips: the grouping of recordings by their times (gaps, the tolerance's edges, midnight,
// clock jumps, category changes, the GPS clock where present), the times in file names, the
// trips of a catalogue's entries, and the mapping of a click on a trip's route or graph to
// the recording and frame to seek to.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "trips/trip_timeline.h"
#include "trips/trips.h"

namespace kestro {
namespace {

// One row of a grouping case. The name must run to at least its seventeenth character, because
// Group reads the type letter at index 16, and a length of 0 stands for a recording whose duration
// is unknown.
struct Rec {
    const char* name;  // "YYYYMMDD_HHMMSS_X"
    int seconds;
    // Unset and 0 differ: unset means the recording has no GPS time, so the names decide against
    // its neighbours, while 0 means the GPS clock agrees with the name.
    std::optional<int> fixOffsetSec = std::nullopt;  // GPS start minus the name's start
};

// "drive 2022/11/30 12:00:00-2022/11/30 12:03:00 [0,1,2] events 1"
std::string Describe(const Trip& trip) {
    // The numbers keep the order of the trip's own list, so a result such as [1,0,2] also shows
    // that the recordings were put in time order.
    std::string entries;
    for (const int entry : trip.entries) {
        entries += (entries.empty() ? "" : ",") + std::to_string(entry);
    }
    return std::string(TripCategoryName(trip.category)) + " " + FormatTripTime(trip.startSec) +
           "-" + FormatTripTime(trip.endSec) + " [" + entries + "] events " +
           std::to_string(trip.eventCount);
}

// Runs one table row through the same name parsing the catalogue's names need, then groups the
// result. Each recording's entry is its position in the row, which is what the bracketed numbers
// in the expected strings refer to.
std::vector<std::string> Group(const std::vector<Rec>& recs) {
    std::vector<TripRecording> recordings;
    for (size_t i = 0; i < recs.size(); ++i) {
        const std::string name = recs[i].name;
        const std::optional<int64_t> start = RecordingNameTime(name);
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value;
        // a name that fails to parse is reported and goes on with start 0.
        EXPECT_TRUE(start.has_value()) << name;
        TripRecording r;
        r.entry = static_cast<int>(i);
        // The optional is dereferenced unchecked, so a row may only use letters that have a
        // category; the table keeps to I, E, P and T.
        r.category = *CategoryOfTypeLetter(name[16]);
        r.startSec = start.value_or(0);
        r.durationSec = recs[i].seconds;
        if (recs[i].fixOffsetSec) {
            // Turns the offset into an absolute GPS start. In the summer-time case 03:00:30 less
            // 3600 s is 02:00:30, exactly where the recording of 01:59:30 ends after its 60 s, so
            // the gap is 0 and the two join.
            r.fixStartSec = r.startSec + *recs[i].fixOffsetSec;
        }
        recordings.push_back(r);
    }
    std::vector<std::string> out;
    // The order of the trips is part of the result: they come by start time, so the trip recorded
    // after the clock was set back to 11:30 is expected ahead of the one from 12:00.
    for (const Trip& trip : GroupTrips(recordings)) {
        out.push_back(Describe(trip));
    }
    return out;
}

TEST(TripGrouping, Table) {
    // The gap is the next start minus the previous end. A recording of 60 s from 12:00:00 ends at
    // 12:01:00, so a start at 12:01:05 is 5 s later and joins; that one ends at 12:02:05, and
    // 12:02:11 is 6 s later and splits. For an unknown length the longest known one stands in:
    // 12:03:05 plus 60 s is 12:04:05, again 6 s before 12:04:11.
    const struct Case {
        const char* what;
        std::vector<Rec> recordings;
        // Start and end in these strings come from the names even where the GPS clock decided the
        // join, and a trip whose last recording has no known length ends at that recording's
        // start.
        std::vector<std::string> trips;
    } cases[] = {
        {"back to back, an event among the driving recordings",
         {{"20221130_120000_I", 60}, {"20221130_120100_E", 60}, {"20221130_120200_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:03:00 [0,1,2] events 1"}},
        {"listed out of time order (event folder first)",
         {{"20221130_120100_E", 60}, {"20221130_120000_I", 60}, {"20221130_120200_I", 30}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:02:30 [1,0,2] events 1"}},
        {"a gap of 5 s joins, 6 s starts a new trip",
         {{"20221130_120000_I", 60}, {"20221130_120105_I", 60}, {"20221130_120211_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:02:05 [0,1] events 0",
          "drive 2022/11/30 12:02:11-2022/11/30 12:03:11 [2] events 0"}},
        {"an overlap of 1 s (whole seconds) joins, of 2 s the clock went back",
         {{"20221130_120000_I", 60}, {"20221130_120059_I", 60}, {"20221130_120157_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:01:59 [0,1] events 0",
          "drive 2022/11/30 12:01:57-2022/11/30 12:02:57 [2] events 0"}},
        {"the clock set back half an hour",
         {{"20221130_120000_I", 60},
          {"20221130_120100_I", 60},
          {"20221130_113000_I", 60},
          {"20221130_113100_E", 60}},
         {"drive 2022/11/30 11:30:00-2022/11/30 11:32:00 [2,3] events 1",
          "drive 2022/11/30 12:00:00-2022/11/30 12:02:00 [0,1] events 0"}},
        {"midnight at the end of a year",
         {{"20221231_235930_I", 60}, {"20230101_000030_I", 60}},
         {"drive 2022/12/31 23:59:30-2023/01/01 00:01:30 [0,1] events 0"}},
        {"midnight into a leap day",
         {{"20240228_235900_I", 60}, {"20240229_000000_I", 60}, {"20240229_000100_I", 60}},
         {"drive 2024/02/28 23:59:00-2024/02/29 00:02:00 [0,1,2] events 0"}},
        {"parking between two driving recordings breaks the drive",
         {{"20221130_120000_I", 60}, {"20221130_120100_P", 60}, {"20221130_120200_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:01:00 [0] events 0",
          "park 2022/11/30 12:01:00-2022/11/30 12:02:00 [1] events 0",
          "drive 2022/11/30 12:02:00-2022/11/30 12:03:00 [2] events 0"}},
        {"parking recordings (P and T) make trips of their own",
         {{"20221130_130000_P", 60}, {"20221130_130100_T", 60}, {"20221130_140000_P", 60}},
         {"park 2022/11/30 13:00:00-2022/11/30 13:02:00 [0,1] events 0",
          "park 2022/11/30 14:00:00-2022/11/30 14:01:00 [2] events 0"}},
        {"a drive and a parking recording in the same second: drive first",
         {{"20221130_120000_P", 60}, {"20221130_120000_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:01:00 [1] events 0",
          "park 2022/11/30 12:00:00-2022/11/30 12:01:00 [0] events 0"}},
        {"the GPS clock joins what a summer-time jump of the names split",
         {{"20230326_015930_I", 60, 0}, {"20230326_030030_I", 60, -3600}},
         {"drive 2023/03/26 01:59:30-2023/03/26 03:01:30 [0,1] events 0"}},
        {"the GPS clock splits what the names join",
         {{"20221130_120000_I", 60, 0}, {"20221130_120100_I", 60, 3600}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:01:00 [0] events 0",
          "drive 2022/11/30 12:01:00-2022/11/30 12:02:00 [1] events 0"}},
        {"without the GPS time on both sides the names decide",
         {{"20221130_120000_I", 60, 0}, {"20221130_120100_I", 60}, {"20221130_120200_I", 60, 999}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:03:00 [0,1,2] events 0"}},
        {"a recording of unknown length (unfinished header) lasts until the next starts",
         {{"20221130_120000_I", 10},
          {"20221130_120010_I", 10},
          {"20221130_120020_I", 0},
          {"20221130_120030_E", 10},
          {"20221130_120040_I", 10}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:00:50 [0,1,2,3,4] events 1"}},
        {"... at most as long as the longest recording known, and the tolerance after it",
         {{"20221130_120000_I", 60},
          {"20221130_120100_I", 0},
          {"20221130_120205_I", 60},
          {"20221130_120305_I", 0},
          {"20221130_120411_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:03:05 [0,1,2,3] events 0",
          "drive 2022/11/30 12:04:11-2022/11/30 12:05:11 [4] events 0"}},
        {"... by the GPS clock where both have it",
         {{"20221130_120000_I", 0, 0}, {"20221130_120100_I", 60, 3600}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:00:00 [0] events 0",
          "drive 2022/11/30 12:01:00-2022/11/30 12:02:00 [1] events 0"}},
        {"... and as the last of a trip it ends where it starts",
         {{"20221130_120000_I", 60}, {"20221130_120100_I", 0}, {"20221130_130000_I", 60}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:01:00 [0,1] events 0",
          "drive 2022/11/30 13:00:00-2022/11/30 13:01:00 [2] events 0"}},
        {"... and the GPS clock going back after it starts a new trip",
         {{"20221130_120000_I", 0, 0}, {"20221130_120010_I", 10, -100}},
         {"drive 2022/11/30 12:00:00-2022/11/30 12:00:00 [0] events 0",
          "drive 2022/11/30 12:00:10-2022/11/30 12:00:20 [1] events 0"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // Comparing the whole list checks the number of trips, their order, members, times and
        // event counts at once, and the label tells which row failed.
        EXPECT_EQ(Group(c.recordings), c.trips) << c.what;
    }
}

TEST(TripGrouping, ToleranceIsARule) {
    // The last field, the GPS start, is left unset, so only the start and length in seconds count
    // here: 70 - (0 + 60) leaves a gap of 10 s.
    std::vector<TripRecording> recordings = {
        {0, RecordingCategory::Driving, 0, 60, {}},
        {1, RecordingCategory::Driving, 70, 60, {}},  // 10 s after the first
    };
    EXPECT_EQ(GroupTrips(recordings).size(), 2u);
    // The first value is the largest gap that still joins; raised to 10 it just admits this one,
    // which the default of 5 refuses.
    EXPECT_EQ(GroupTrips(recordings, {10, 1}).size(), 1u);

    // A length unknown on a card where none is known: the bound of a normal recording.
    const std::vector<TripRecording> unknown = {
        {0, RecordingCategory::Driving, 0, 0, {}},
        {1, RecordingCategory::Driving, 600, 0, {}},   // 10 minutes after the first
        {2, RecordingCategory::Driving, 1206, 0, {}},  // 10 minutes and 6 s after that
    };
    // The assumed length plus 5 s must reach 600 but not 606, which pins the default bound between
    // 595 and 600 s: the first two recordings join and the third stands alone.
    EXPECT_EQ(GroupTrips(unknown).size(), 2u);
    // The third value caps an unknown length. At 300 s both gaps are at least 300 s, far over the
    // tolerance, so nothing joins.
    EXPECT_EQ(GroupTrips(unknown, {5, 1, 300}).size(), 3u);
}

TEST(TripTimes, NamesAndText) {
    const struct {
        const char* name;
        // Without a value the name must be refused. Text after the seconds is ignored, so an
        // extension or a missing type letter does no harm, but a name one digit short is no time.
        std::optional<const char*> text;  // FormatTripTime of the result
    } cases[] = {
        {"20221130_120000_E.CDR", "2022/11/30 12:00:00"},
        {"19691231_235959_I.CDR", "1969/12/31 23:59:59"},
        {"20000229_000000", "2000/02/29 00:00:00"},
        {"21001231_235959_P", "2100/12/31 23:59:59"},
        {"21000229_000000_I", std::nullopt},  // 2100 is no leap year
        {"20221131_120000_I", std::nullopt},
        {"20221300_120000_I", std::nullopt},
        {"20221130_240000_I", std::nullopt},
        {"20221130_126000_I", std::nullopt},
        {"20221130-120000_I", std::nullopt},
        {"2022113a_120000_I", std::nullopt},
        {"20221130_12000", std::nullopt},
        {"clip.avi", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<int64_t> seconds = RecordingNameTime(c.name);
        // Fatal because the text is dereferenced below whenever a time was parsed; a wrongly
        // accepted name would otherwise read an empty optional.
        ASSERT_EQ(seconds.has_value(), c.text.has_value()) << c.name;
        if (seconds) {
            EXPECT_EQ(FormatTripTime(*seconds), *c.text) << c.name;
        }
    }
    // Fixes the zero point of the scale. The second before it, in the 1969 row, is therefore -1,
    // so failure has to be told by the missing value and not by a negative number.
    EXPECT_EQ(*RecordingNameTime("19700101_000000"), 0);
    EXPECT_EQ(*RecordingNameTime("20230101_000000") - *RecordingNameTime("20221231_235959"), 1);
}

// The name is copied into the entry's fixed array; snprintf cuts it to fit and always terminates
// it.
RecordingEntry Entry(const char* name, int seconds) {
    RecordingEntry entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.durationSec = seconds;
    return entry;
}

TEST(TripIndex, EntriesOfACatalogue) {
    const std::vector<RecordingEntry> entries = {
        Entry("20221130_120100_E.CDR", 60),  // 0
        Entry("", 0),                        // 1: a ".tmp" file's empty entry
        Entry("20221130_120000_I.CDR", 60),  // 2
        Entry("clip.avi", 60),               // 3: no time in the name
        Entry("20221130_120200_X.CDR", 60),  // 4: no category
        Entry("20221130_130000_P.PDR", 60),  // 5
    };
    // Entry 4 would follow entry 0 without a gap, so its absence from the first trip shows that
    // entries without a category are dropped before grouping.
    const TripIndex index = IndexTrips(entries);
    ASSERT_EQ(index.trips.size(), 2u);
    EXPECT_EQ(index.trips[0].entries, (std::vector<int>{2, 0}));
    EXPECT_EQ(index.trips[0].eventCount, 1);
    EXPECT_EQ(index.trips[1].entries, (std::vector<int>{5}));
    // Runs parallel to the entries: the trip each one belongs to, or -1 for those left out, so a
    // catalogue position can be looked up directly.
    EXPECT_EQ(index.entryTrip, (std::vector<int>{0, -1, 0, -1, -1, 1}));
    EXPECT_EQ(FormatTripRowTitle(index.trips[0]), "11/30 12:00-12:02");
    // Two recordings of 60 s give 02:00, followed by a multiplication sign and the number of
    // recordings.
    EXPECT_EQ(FormatTripRowLength(index.trips[0]), "02:00 \u00D72");
}

// Three recordings: 90 frames with fixes at 0, 30, 60; 0 frames (unreadable) with none;
// 60 frames with fixes at 0 and 30 and one stamped past its end.
std::vector<TripFileSpan> ThreeFiles() {
    // On the trip's axis the first file takes frames 0 to 89, the second none, and the third 90 to
    // 149. Fixes are numbered through all files, 0 to 2 in the first and 3 to 5 in the third.
    return {{90, {0, 30, 60}}, {0, {}}, {60, {0, 30, 90}}};
}

TEST(TripTimeline, ClickOnTheRouteOrTheGraphSeeksIntoTheRightRecording) {
    const std::vector<TripFileSpan> files = ThreeFiles();
    EXPECT_EQ(TripFrameCount(files), 150);
    const struct {
        int fix;
        std::optional<TripSeekTarget> target;
    } fixes[] = {
        {0, TripSeekTarget{0, 0}},
        {2, TripSeekTarget{0, 60}},
        {3, TripSeekTarget{2, 0}},
        {4, TripSeekTarget{2, 30}},
        {5, TripSeekTarget{2, 59}},  // stamped past the recording's
                                     // end: its last frame
        {6, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : fixes) {
        EXPECT_EQ(SeekTargetOfFix(files, c.fix), c.target) << "fix " << c.fix;
    }
    // A fix of a recording without frames cannot be sought to.
    EXPECT_EQ(SeekTargetOfFix(std::vector<TripFileSpan>{{0, {5}}}, 0), std::nullopt);

    // The graph's axis: 300 pixels from x0 = 125 over the 150 frames.
    const struct {
        // Two pixels cover one frame and the division rounds down: 304 is 179 pixels in, frame 89,
        // and 305 is 180 in, trip frame 90, which skips the empty file and opens the third.
        int x;
        std::optional<TripSeekTarget> target;
    } clicks[] = {
        {125, TripSeekTarget{0, 0}},  {126, TripSeekTarget{0, 0}}, {127, TripSeekTarget{0, 1}},
        {304, TripSeekTarget{0, 89}}, {305, TripSeekTarget{2, 0}}, {424, TripSeekTarget{2, 59}},
        {425, TripSeekTarget{2, 59}},  // the axis's end: the last frame
        {100, TripSeekTarget{0, 0}},   // before the axis
        {900, TripSeekTarget{2, 59}},  // after it
    };
    for (const auto& c : clicks) {
        EXPECT_EQ(SeekTargetOfGraphX(files, c.x, 125, 300), c.target) << "x " << c.x;
    }
    // An axis without width has no frame under any pixel, so there is no target; the same holds
    // below for a trip without frames.
    EXPECT_EQ(SeekTargetOfGraphX(files, 200, 125, 0), std::nullopt);
    EXPECT_EQ(SeekTargetOfGraphX(std::vector<TripFileSpan>{{0, {}}}, 200, 125, 300), std::nullopt);

    // Trip frames and back.
    const struct {
        int64_t tripFrame;
        TripSeekTarget target;
    } frames[] = {{-5, {0, 0}}, {0, {0, 0}},    {89, {0, 89}},
                  {90, {2, 0}}, {149, {2, 59}}, {150, {2, 59}}};
    for (const auto& c : frames) {
        ASSERT_EQ(SeekTargetOfTripFrame(files, c.tripFrame), c.target) << c.tripFrame;
        // Only frames inside the trip survive the way back: 150 is clamped to the last frame and
        // would return as 149, and -5 as 0.
        if (c.tripFrame >= 0 && c.tripFrame < 150) {
            EXPECT_EQ(TripFrameOf(files, c.target), c.tripFrame);
        }
    }
}

}  // namespace
}  // namespace kestro
