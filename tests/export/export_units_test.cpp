// The export's small pure parts: range to frames, the command line, the layouts, the track
// configuration taken from a key sample, the overlay's texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "export/composite_layout.h"
#include "export/export_command_line.h"
#include "export/export_engine.h"
#include "export/export_internal.h"
#include "export/overlay.h"
#include "media/engine_state.h"

namespace kestro {
namespace {

TEST(ExportRange, SecondsBecomeTheFramesShowingThen) {
    const struct {
        double from, to;
        int fps;
        bool ok;
        int64_t in, end;
    } cases[] = {
        {kRangeOpen, kRangeOpen, 30, true, 0, INT64_MAX},
        {1.5, 3.2, 30, true, 45, 96},  // 3.2 s: the frame starting at 3.1667 is in
        {1.5, kRangeOpen, 30, true, 45, INT64_MAX},
        {kRangeOpen, 2.0, 30, true, 0, 60},  // 2.0 s exactly: frame 60 starts there, out
        {0.0333, 0.0334, 30, true, 0, 2},    // a range inside one frame keeps that frame
        {12.5, 20, 25, true, 312, 500},
        {2.0, 2.0, 30, false, 0, 0},  // empty
        {3.0, 2.0, 30, false, 0, 0},
        {-1.5, 2.0, 30, false, 0, 0},
        {1.0, 2.0, 0, false, 0, 0},  // no frame rate
        // Times of any size: no frame number overflows; a start past every recording is
        // kBeyondEveryFrame (told as past the end), an end past it is the recording's end.
        {1e20, kRangeOpen, 30, true, kBeyondEveryFrame, INT64_MAX},
        {1e20, 2e20, 30, true, kBeyondEveryFrame, INT64_MAX},
        {1.7e308, kRangeOpen, 1000, true, kBeyondEveryFrame, INT64_MAX},
        {HUGE_VAL, kRangeOpen, 30, true, kBeyondEveryFrame, INT64_MAX},
        {3.0, 1e20, 30, true, 90, INT64_MAX},
        {std::nan(""), kRangeOpen, 30, false, 0, 0},
        {kRangeOpen, std::nan(""), 30, false, 0, 0},
    };
    for (const auto& c : cases) {
        FrameRange range;
        ASSERT_EQ(FrameRangeFor(c.from, c.to, c.fps, range), c.ok) << c.from << " " << c.to;
        if (c.ok) {
            EXPECT_EQ(range.inFrame, c.in) << c.from;
            EXPECT_EQ(range.endFrame, c.end) << c.to;
        }
    }
}

TEST(ExportCommandLine, ArgumentsAndTheirDefaults) {
    ExportRequest request;
    std::string error;
    ASSERT_TRUE(ParseExportArguments({"rec.CDR", "--out", "/tmp/x"}, request, error)) << error;
    EXPECT_EQ(request.sourcePath, "rec.CDR");
    EXPECT_EQ(request.target, "/tmp/x");
    EXPECT_EQ(request.mode, ExportMode::Copy);
    EXPECT_EQ(request.channelMask, 0);
    EXPECT_EQ(request.layout, ExportLayout::Grid);
    EXPECT_EQ(request.width, 1280);
    EXPECT_EQ(request.height, 720);
    EXPECT_EQ(request.overlay, (ExportOverlay{true, true, false, false}));
    EXPECT_TRUE(request.sound);
    EXPECT_EQ(request.fromSec, kRangeOpen);
    EXPECT_EQ(request.toSec, kRangeOpen);

    request.speedInKmh = false;  // the caller's unit stays
    ASSERT_TRUE(
        ParseExportArguments({"--from", "12.5", "--to", "20", "rec.CDR", "--out", "c.mp4", "--mode",
                              "composite", "--channels", "0,3", "--layout", "side", "--size",
                              "1920x1080", "--overlay", "g,position", "--no-sound"},
                             request, error))
        << error;
    EXPECT_DOUBLE_EQ(request.fromSec, 12.5);
    EXPECT_DOUBLE_EQ(request.toSec, 20.0);
    EXPECT_EQ(request.mode, ExportMode::Composite);
    EXPECT_EQ(request.channelMask, 0b1001);
    EXPECT_EQ(request.layout, ExportLayout::Side);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.height, 1080);
    EXPECT_EQ(request.overlay, (ExportOverlay{false, false, true, true}));
    EXPECT_FALSE(request.sound);
    EXPECT_FALSE(request.speedInKmh);

    ASSERT_TRUE(ParseExportArguments(
        {"r.CDR", "--out", "o", "--size", "source", "--overlay", "none", "--layout", "single"},
        request, error));
    EXPECT_FALSE(request.replaceExisting) << "existing files are refused unless --force";
    ASSERT_TRUE(ParseExportArguments({"r.CDR", "--out", "o", "--force"}, request, error));
    EXPECT_TRUE(request.replaceExisting);
    ASSERT_TRUE(ParseExportArguments(
        {"r.CDR", "--out", "o", "--size", "source", "--overlay", "none", "--layout", "single"},
        request, error));
    EXPECT_EQ(request.width, 0);
    EXPECT_EQ(request.height, 0);
    EXPECT_FALSE(request.overlay.any());
    EXPECT_EQ(request.layout, ExportLayout::Single);

    const std::vector<std::vector<std::string_view>> bad = {
        {"--out", "o"},      // no recording
        {"r.CDR"},           // no --out
        {"r.CDR", "--out"},  // --out without a value
        {"r.CDR", "--out", "o", "--mode", "fast"},
        {"r.CDR", "--out", "o", "--channels", "0,4"},
        {"r.CDR", "--out", "o", "--channels", "0,,1"},
        {"r.CDR", "--out", "o", "--layout", "mosaic"},
        {"r.CDR", "--out", "o", "--size", "1280"},
        {"r.CDR", "--out", "o", "--overlay", "time,clock"},
        {"r.CDR", "--out", "o", "--from", "1,5"},  // a comma is no decimal point
        {"r.CDR", "--out", "o", "--from", "-2"},
        {"r.CDR", "--out", "o", "--from", "5", "--to", "4"},
        {"r.CDR", "--out", "o", "--fast"},
        {"r.CDR", "second.CDR", "--out", "o"},
    };
    for (const auto& arguments : bad) {
        error.clear();
        EXPECT_FALSE(ParseExportArguments(arguments, request, error)) << arguments.back();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// Seconds of any size are read without overflow; what is past the recording's end is the
// export's to tell (exit 1 with a reason, see export_cli_test.sh).
TEST(ExportCommandLine, SecondsOfAnySize) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", true, 12.5},
        {"0", true, 0},
        {"100000000000000000000", true, 1e20},
        {"1e20", true, 1e20},
        {"1E3", true, 1000},
        {"1e400", true, DBL_MAX},  // beyond a double: past every recording
        {"1e-400", true, 0},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000",
         true, DBL_MAX},
        {"inf", false, 0},
        {"nan", false, 0},
        {"-2", false, 0},
        {"+2", false, 0},
        {"1,5", false, 0},
        {"", false, 0},
        {"12s", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExportRequest request;
        std::string error;
        const bool ok =
            ParseExportArguments({"r.CDR", "--out", "o", "--from", c.text}, request, error);
        EXPECT_EQ(ok, c.ok) << error;
        if (ok && c.ok) {
            EXPECT_EQ(request.fromSec, c.value);
        }
    }
}

TEST(CompositeLayout, GridPanesAreTheViewersAndShapesAreKept) {
    const SourceSize sizes[4] = {{320, 180}, {320, 180}, {320, 180}, {320, 180}};
    CompositeLayout layout;
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Grid, {0, 1, 2, 3}, sizes, 1280, 720, layout));
    ASSERT_EQ(layout.cells.size(), 4u);
    // Pane 0 top left, 1 top right, 2 bottom left, 3 bottom right; channel c in {0,3,2,1}[c].
    const PixelRect panes[4] = {
        {0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}};
    for (const CompositeCell& cell : layout.cells) {
        EXPECT_EQ(cell.cell, panes[kChannelPane[cell.channel]]) << cell.channel;
        EXPECT_EQ(cell.picture, cell.cell) << "same shape: the picture fills its pane";
    }

    // A 4:3 channel in a 16:9 pane: bars left and right, centred, even.
    const SourceSize square[4] = {{640, 480}, {}, {}, {}};
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Single, {0}, square, 1280, 720, layout));
    EXPECT_EQ(layout.cells[0].picture, (PixelRect{160, 0, 960, 720}));

    // Side by side: equal cells left to right in channel order, letterboxed.
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Side, {1, 3}, sizes, 1280, 720, layout));
    ASSERT_EQ(layout.cells.size(), 2u);
    EXPECT_EQ(layout.cells[0].channel, 1);
    EXPECT_EQ(layout.cells[0].cell, (PixelRect{0, 0, 640, 720}));
    EXPECT_EQ(layout.cells[0].picture, (PixelRect{0, 180, 640, 360}));
    EXPECT_EQ(layout.cells[1].cell, (PixelRect{640, 0, 640, 720}));

    // Single takes the first chosen channel; "source" sizes follow the channels.
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Single, {2, 3}, sizes, 0, 0, layout));
    ASSERT_EQ(layout.cells.size(), 1u);
    EXPECT_EQ(layout.cells[0].channel, 2);
    EXPECT_EQ(layout.width, 320);
    EXPECT_EQ(layout.height, 180);
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Grid, {0, 1}, sizes, 0, 0, layout));
    EXPECT_EQ(layout.width, 640);
    EXPECT_EQ(layout.height, 360);
    ASSERT_TRUE(MakeCompositeLayout(ExportLayout::Side, {0, 1, 2}, sizes, 0, 0, layout));
    EXPECT_EQ(layout.width, 960);

    const SourceSize unknown[4] = {};
    EXPECT_FALSE(MakeCompositeLayout(ExportLayout::Grid, {0}, unknown, 0, 0, layout));

    EXPECT_EQ(OverlayBand(1280, 720), (PixelRect{0, 684, 1280, 36}));
    EXPECT_EQ(OverlayBand(320, 180), (PixelRect{0, 156, 320, 24}));
}

TEST(ExportTrackConfiguration, TheParameterSetsInFrontOfTheFirstPicture) {
    // H.264: SPS (0x67), PPS (0x68), SEI (0x06, dropped), IDR slice (0x65), then a second SPS
    // after the picture (not part of the configuration).
    const std::vector<uint8_t> h264 = {0, 0,    0, 1, 0x67, 1, 2,    0, 0, 1, 0x68, 3, 0,    0,
                                       1, 0x06, 9, 0, 0,    1, 0x65, 7, 7, 0, 0,    1, 0x67, 5};
    EXPECT_EQ(LeadingParameterSets(AV_CODEC_ID_H264, h264),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}));
    // H.265: VPS (0x40), SPS (0x42), PPS (0x44), IDR (0x26).
    const std::vector<uint8_t> hevc = {0, 0, 0, 1,    0x40, 1, 0, 0, 0, 1,    0x42, 1, 2,
                                       0, 0, 1, 0x44, 1,    3, 0, 0, 1, 0x26, 1,    9};
    EXPECT_EQ(LeadingParameterSets(AV_CODEC_ID_HEVC, hevc),
              (std::vector<uint8_t>{0,    0, 0, 1, 0x40, 1, 0, 0,    0, 1,
                                    0x42, 1, 2, 0, 0,    0, 1, 0x44, 1, 3}));
    // A picture without parameter sets in front: nothing.
    const std::vector<uint8_t> plain = {0, 0, 1, 0x41, 5, 5};
    EXPECT_TRUE(LeadingParameterSets(AV_CODEC_ID_H264, plain).empty());
}

TEST(ExportOverlay, TextsForTheFrame) {
    const RecordingStart start = ParseRecordingStart("20261231_235959_E");
    ASSERT_TRUE(start.known);
    EXPECT_EQ(OverlayTimeText(start, 0), "2026-12-31 23:59:59");
    EXPECT_EQ(OverlayTimeText(start, 2), "2027-01-01 00:00:01");
    EXPECT_EQ(OverlayTimeText(ParseRecordingStart("20280228_235930_I"), 45), "2028-02-29 00:00:15");
    const RecordingStart unknown = ParseRecordingStart("clip");
    EXPECT_FALSE(unknown.known);
    EXPECT_FALSE(ParseRecordingStart("20261399_120000_E").known);
    EXPECT_EQ(OverlayTimeText(unknown, 3725), "01:02:05");

    TelemetryValues values;
    values.hasFix = true;
    values.fix.status = 'A';
    values.fix.speed_kmh = 41.4848f;
    values.fix.latitude = -37.4397f;
    values.fix.longitude = 127.1736f;
    values.hasG = true;
    values.sixAxis = true;
    values.g[0] = 0.05f;
    values.g[1] = -1.2f;
    values.g[2] = 0.0f;
    const ExportOverlay all{true, true, true, true};
    EXPECT_EQ(OverlayText(all, start, 61, 30, values, true),
              "2027-01-01 00:00:01    41 km/h    G +0.05 -1.20 +0.00    37.43970 S 127.17360 E");
    EXPECT_EQ(OverlayText(ExportOverlay{false, true, false, false}, start, 0, 30, values, false),
              "25 mph");
    EXPECT_EQ(
        OverlayText(ExportOverlay{false, true, true, true}, start, 0, 30, TelemetryValues{}, true),
        "-- km/h    G --    -- N -- E");
}

}  // namespace
}  // namespace kestro
