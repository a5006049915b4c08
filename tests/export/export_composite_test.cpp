// Composite export against the ffmpeg CLI: size, frame count and rate of the output; every
// pane shows its channel where the viewer shows it, frame-exact from In (the test pattern
// carries each picture's frame number); pane pixels match the CLI's bicubic scale of the
// source; the overlay band changes with the speed and only then.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/composite_layout.h"
#include "export/export_engine.h"
#include "media/engine_state.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::Fixture;
using test::FixturePath;
using test::TempDir;

// Left-half luma of channel c in the test pattern.
constexpr int kChannelLuma[4] = {81, 145, 41, 210};

uint8_t Luma(const std::vector<uint8_t>& picture, int width, int x, int y) {
    return picture[static_cast<size_t>(y) * width + x];
}

// The frame number the test pattern of a 320 x 180 picture at (x0, y0) carries: 16 blocks of
// 8 x 8 pixels at rows 8..15, columns 160 + 8 (b + 1).
int FrameNumber(const std::vector<uint8_t>& picture, int width, int x0, int y0) {
    int number = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (Luma(picture, width, x0 + 160 + 8 * (bit + 1) + 4, y0 + 12) > 190) {
            number |= 1 << bit;
        }
    }
    return number;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                      const PixelRect& r) {
    double sum = 0;
    for (int y = r.y; y < r.bottom(); ++y) {
        for (int x = r.x; x < r.right(); ++x) {
            sum += std::abs(int{Luma(a, width, x, y)} - int{Luma(b, width, x, y)});
        }
    }
    return sum / (static_cast<double>(r.width) * r.height);
}

ExportRequest Composite(const std::string& target, double from, double to) {
    ExportRequest request;
    request.sourcePath = FixturePath(Fixture::H264Four);
    request.target = target;
    request.mode = ExportMode::Composite;
    request.fromSec = from;
    request.toSec = to;
    return request;
}

TEST(CompositeExport, GridIsFrameExactFromInWithEachChannelInItsPane) {
    TempDir out;
    // Panes of 320 x 180: the source's own size, so the pattern is read back one to one.
    ExportRequest request = Composite(out.file("clip.mp4"), 1.5, 3.0);
    request.width = 640;
    request.height = 360;
    const ExportResult result = RunExport(request);
    ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    EXPECT_EQ(result.files, std::vector<std::string>{request.target});
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"clip.mp4"});

    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "codec_name"), "h264");
    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "width"), "640");
    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "height"), "360");
    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "r_frame_rate"), "30/1");
    EXPECT_EQ(test::ProbeValue(request.target, "v:0", "nb_read_frames"), "45");
    EXPECT_EQ(test::ProbeValue(request.target, "a:0", "codec_name"), "aac");
    EXPECT_NEAR(std::atof(test::ProbeValue(request.target, "a:0", "duration").c_str()), 1.5,
                1.0 / 30);

    const auto pictures = test::DecodePictures(request.target, "", 640, 360);
    ASSERT_EQ(pictures.size(), 45u);
    const int paneX[4] = {0, 320, 0, 320};
    const int paneY[4] = {0, 0, 180, 180};
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            const int p = kChannelPane[c];
            EXPECT_EQ(FrameNumber(pictures[i], 640, paneX[p], paneY[p]), 45 + static_cast<int>(i))
                << "picture " << i << " channel " << c;
            EXPECT_NEAR(Luma(pictures[i], 640, paneX[p] + 40, paneY[p] + 40), kChannelLuma[c], 6)
                << "picture " << i << " channel " << c << " is in pane " << p;
        }
    }
}

TEST(CompositeExport, PanesMatchTheClisScaleOfTheirChannel) {
    TempDir out;
    TempDir scratch;
    const std::string repaired = scratch.file("repaired.avi");
    ASSERT_TRUE(test::WriteRepairedCopy(FixturePath(Fixture::H264Four), repaired));
    ExportRequest request = Composite(out.file("clip.mp4"), 1.0, 2.0);  // 1280 x 720 grid
    ASSERT_EQ(RunExport(request).status, ExportStatus::Ok);
    const auto pictures = test::DecodePictures(request.target, "", 1280, 720);
    ASSERT_EQ(pictures.size(), 30u);
    const PixelRect band = OverlayBand(1280, 720);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const auto scaled = test::DecodePictures(
            repaired,
            "-map 0:v:" + std::to_string(c) +
                " -vf select='between(n\\,30\\,59)',scale=640:360:flags=bicubic -vsync 0",
            640, 360);
        ASSERT_EQ(scaled.size(), 30u);
        const int p = kChannelPane[c];
        const int x = p % 2 ? 640 : 0;
        const int y = p / 2 ? 360 : 0;
        // Rows under the overlay band are left out.
        const int rows = std::min(360, band.y - y);
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<uint8_t> reference(scaled[i].begin(), scaled[i].begin() + 640 * rows);
            EXPECT_GE(test::LumaPsnr(pictures[i], 1280, x, y, 640, rows, reference), 40.0)
                << "picture " << i;
        }
    }
}

TEST(CompositeExport, TheOverlayChangesWithTheSpeedAndOnlyThen) {
    TempDir out;
    ExportRequest request = Composite(out.file("clip.mp4"), kRangeOpen, 2.0);
    request.overlay = ExportOverlay{false, true, false, false};  // the speed alone
    ASSERT_EQ(RunExport(request).status, ExportStatus::Ok);
    const auto pictures = test::DecodePictures(request.target, "", 1280, 720);
    ASSERT_EQ(pictures.size(), 60u);
    // The number at the start of the band, over the still left half of the bottom-left pane.
    const PixelRect band = OverlayBand(1280, 720);
    const PixelRect text{0, band.y, 48, band.height};
    // The fixture's fixes: 0 knots in second 0, 4.3 knots (7 km/h) from picture 30 on.
    const double same = MeanDifference(pictures[5], pictures[25], 1280, text);
    const double changed = MeanDifference(pictures[25], pictures[45], 1280, text);
    EXPECT_LT(same, 1.5);
    EXPECT_GT(changed, 4.0);
    // Above the band nothing of the overlay shows.
    const PixelRect above{0, band.y - 40, 300, 40};
    EXPECT_LT(MeanDifference(pictures[25], pictures[45], 1280, above), 1.5);
}

TEST(CompositeExport, SideBySideKeepsTheShapeOfEachChannel) {
    TempDir out;
    ExportRequest request = Composite(out.file("side.mp4"), kRangeOpen, 0.5);
    request.layout = ExportLayout::Side;
    request.channelMask = 0b0110;  // channels 1 and 2
    request.overlay = ExportOverlay{false, false, false, false};
    request.sound = false;
    ASSERT_EQ(RunExport(request).status, ExportStatus::Ok);
    EXPECT_EQ(test::ProbeValue(request.target, "a:0", "codec_name"), "") << "no sound track";
    const auto pictures = test::DecodePictures(request.target, "", 1280, 720);
    ASSERT_EQ(pictures.size(), 15u);
    // Cells of 640 x 720, pictures of 640 x 360 in their middle, black above and below.
    EXPECT_NEAR(Luma(pictures[0], 1280, 100, 360), kChannelLuma[1], 6);
    EXPECT_NEAR(Luma(pictures[0], 1280, 740, 360), kChannelLuma[2], 6);
    EXPECT_NEAR(Luma(pictures[0], 1280, 100, 100), 16, 4);
    EXPECT_NEAR(Luma(pictures[0], 1280, 740, 620), 16, 4);
}

}  // namespace
}  // namespace kestro
