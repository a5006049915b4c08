// The video area's enlargement, zoom and rear flip: the logic alone, then one enlarged,
// zoomed and mirrored pane presenting a picture in the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/video_area_zoom.h"
#include "app/view_layout.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "media/engine_messages.h"
#include "media/ui/video_pane.h"
#include "platform/profile.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

// The video area of a 1280 x 800 window and its four panes.
constexpr PaneRect kArea{2, 32, 1040, 669};
// The split stands at half the area's right and bottom edges, 1040 / 2 = 520 and 669 / 2 = 334,
// not at the middle of the area (521, 350). So the left panes are 518 wide and the right ones 520,
// the upper ones 302 high and the lower ones 335.
const std::array<PaneRect, kPaneCount> kFourPanes = VideoAreaZoom::FourPaneLayout(kArea);

// Marks the listed channels as present and leaves the other slots at their defaults. Each number
// indexes the slot array directly, so it must be a valid channel.
ChannelInfo Channels(std::initializer_list<int> present) {
    ChannelInfo info;
    for (const int channel : present) {
        info.slot[channel] = 1;
    }
    return info;
}

// A context that passes every check before the channel test: the card list is in front (activeList
// 0; the PC list is 1) and its video is ready. What a click then does depends on the channels
// given and the point.
DoubleClickContext CardContext(ChannelInfo channels) {
    DoubleClickContext context;
    context.cardVideoReady = true;
    context.activeList = 0;
    context.channels = channels;
    return context;
}

// A zoom with pane `pane` enlarged (its channel present).
VideoAreaZoom Enlarged(int pane) {
    // The pane is reached by a real double click at its centre, with all four channels present so
    // that no pane is refused. The checks are EXPECT because gtest's ASSERT macros need a function
    // that returns void.
    VideoAreaZoom zoom;
    const PaneRect& r = kFourPanes[pane];
    const ViewPoint inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(zoom.OnDoubleClick(inside, kArea, kFourPanes, CardContext(Channels({0, 1, 2, 3}))),
              DoubleClickResult::Relaid);
    // Despite its name, selectedChannel() holds a pane index: pane 1 shows channel 3, yet 1 is
    // expected here. It is -1 while all four panes are shown.
    EXPECT_EQ(zoom.selectedChannel(), pane);
    return zoom;
}

// Ties the two sources of the pane rectangles together: the zoom's own four-pane layout and the
// one the window computes for its controls. If they parted, a double click would be tested against
// other panes than those on screen.
TEST(VideoAreaZoom, FourPanesAt1280x800MatchTheWindowLayout) {
    EXPECT_EQ(kFourPanes[0], (PaneRect{2, 32, 520, 334}));
    EXPECT_EQ(kFourPanes[3], (PaneRect{520, 334, 1040, 669}));
    const ViewLayout layout = ComputeViewLayout({1280, 800}, -1);
    EXPECT_EQ(layout.videoArea, (EdgeRect{2, 32, 1040, 669}));
    for (int p = 0; p < kPaneCount; ++p) {
        const EdgeRect& r = layout.paneRect[p];
        // The two layouts use different rectangle types, so the edges are carried over one by one
        // before comparing.
        EXPECT_EQ(kFourPanes[p], (PaneRect{r.left, r.top, r.right, r.bottom})) << p;
    }
}

TEST(VideoAreaZoom, DoubleClickEnlargesOnlyAPaneWhoseChannelIsPresent) {
    // Pane p shows channel {0, 3, 2, 1}[p]; the PC list tests channels only once listed.
    const struct {
        const char* what;
        DoubleClickContext context;
        // In the coordinates of kArea. With the split at 520, 334, the point (700, 100) falls in
        // pane 1, (100, 500) in pane 2 and (700, 500) in pane 3.
        ViewPoint point;
        // Relaid means the layout changed, Refused that the pane's channel is absent, Ignored that
        // the click did not get as far as a channel test. The last two leave the four panes as
        // they were.
        DoubleClickResult result;
        int selected;
    } cases[] = {
        {"pane 1 shows channel 3",
         CardContext(Channels({0, 3})),
         {700, 100},
         DoubleClickResult::Relaid,
         1},
        {"pane 3 shows channel 1, absent",
         CardContext(Channels({0, 3})),
         {700, 500},
         DoubleClickResult::Refused,
         -1},
        {"pane 2 shows channel 2",
         CardContext(Channels({2})),
         {100, 500},
         DoubleClickResult::Relaid,
         2},
        {"pane 0 without channel 0",
         CardContext(Channels({1, 2, 3})),
         {100, 100},
         DoubleClickResult::Refused,
         -1},
        {"outside the video area",
         CardContext(Channels({0})),
         {1100, 100},
         DoubleClickResult::Ignored,
         -1},
        {"right and bottom edges are outside",
         CardContext(Channels({0, 1, 2, 3})),
         {1040, 669},
         DoubleClickResult::Ignored,
         -1},
        {"card list not filled",
         [] {
             // Channel 0 is present and the point lies in pane 0, so only the missing readiness
             // can make the result Ignored.
             DoubleClickContext c = CardContext(Channels({0}));
             c.cardVideoReady = false;
             return c;
         }(),
         {100, 100},
         DoubleClickResult::Ignored,
         -1},
        {"PC list still listing: no channel test",
         [] {
             // No channel is marked and the listing is not complete. A channel test would refuse
             // the click, so the expected Relaid shows that none was made.
             DoubleClickContext c;
             c.activeList = 1;
             return c;
         }(),
         {100, 100},
         DoubleClickResult::Relaid,
         0},
        {"PC list listed: channel test",
         [] {
             // With the listing complete the channels count again: the point lies in pane 3, which
             // needs channel 1, and only channel 0 is there.
             DoubleClickContext c;
             c.activeList = 1;
             c.pcListingComplete = true;
             c.channels = Channels({0});
             return c;
         }(),
         {700, 500},
         DoubleClickResult::Refused,
         -1},
    };
    // Each case starts from a fresh zoom, so no case depends on the one before it.
    for (const auto& c : cases) {
        VideoAreaZoom zoom;
        EXPECT_EQ(zoom.OnDoubleClick(c.point, kArea, kFourPanes, c.context), c.result) << c.what;
        EXPECT_EQ(zoom.selectedChannel(), c.selected) << c.what;
        const auto panes = zoom.PaneLayout(kArea);
        for (int p = 0; p < kPaneCount; ++p) {
            // With a pane chosen, that pane takes the whole area and the other three get an empty
            // rectangle. Without one, the four-pane layout must be unchanged.
            const PaneRect expected =
                c.selected < 0 ? kFourPanes[p] : (p == c.selected ? kArea : PaneRect{});
            EXPECT_EQ(panes[p], expected) << c.what << " pane " << p;
        }
    }
}

// A double click undoes one thing at a time: the zoom first, then the enlargement. Pane 3 needs
// channel 1, which the contexts here lack, and still neither click is refused, because going back
// needs no channel.
TEST(VideoAreaZoom, SecondDoubleClickReturnsToFourPanesAndWhileZoomedOnlyEndsTheZoom) {
    VideoAreaZoom zoom = Enlarged(3);
    const auto enlarged = zoom.PaneLayout(kArea);
    // 1038 x 637 is the size of the enlarged pane: 1040 - 2 by 669 - 32.
    ASSERT_TRUE(zoom.OnRightButtonUp({700, 400}, kArea, 1038, 637));
    ASSERT_TRUE(zoom.zoomActive());
    EXPECT_EQ(zoom.OnDoubleClick({700, 400}, kArea, enlarged, CardContext(Channels({0}))),
              DoubleClickResult::ZoomEnded);
    EXPECT_FALSE(zoom.zoomActive());
    EXPECT_EQ(zoom.PercentText(), "200%");  // the label keeps its percent
    EXPECT_EQ(zoom.selectedChannel(), 3);
    // Not zoomed: back to four panes, whatever the channels.
    EXPECT_EQ(zoom.OnDoubleClick({700, 400}, kArea, enlarged, CardContext(Channels({0}))),
              DoubleClickResult::Relaid);
    EXPECT_EQ(zoom.selectedChannel(), -1);
    EXPECT_EQ(zoom.PaneLayout(kArea), kFourPanes);
}

// The keys 1..4 and 0: a pane alone from any choice, by the double click's rules.
TEST(VideoAreaZoom, KeysShowAPaneAloneOrAllFour) {
    VideoAreaZoom zoom;
    const DoubleClickContext front = CardContext(Channels({0}));
    EXPECT_EQ(zoom.ShowPane(-1, front), DoubleClickResult::Ignored);  // already four
    // kChannelPane turns a channel into the pane that shows it; channel 1 gives pane 3. Only
    // channel 0 is present here, so the key is refused as a double click on that pane would be.
    EXPECT_EQ(zoom.ShowPane(kChannelPane[1], front), DoubleClickResult::Refused);
    EXPECT_EQ(zoom.selectedChannel(), -1);
    // Both channels are present, so the Ignored below comes from the card video not being ready.
    DoubleClickContext notReady = CardContext(Channels({0, 1}));
    notReady.cardVideoReady = false;
    EXPECT_EQ(zoom.ShowPane(0, notReady), DoubleClickResult::Ignored);
    EXPECT_EQ(zoom.ShowPane(0, front), DoubleClickResult::Relaid);
    EXPECT_EQ(zoom.PaneLayout(kArea)[0], kArea);
    // Choosing the pane already shown alone changes nothing; unlike a second double click, it does
    // not go back to four panes.
    EXPECT_EQ(zoom.ShowPane(0, front), DoubleClickResult::Ignored);
    // From one pane straight to another; a zoom ends with the change, at 100 %.
    ASSERT_TRUE(zoom.OnRightButtonUp({700, 400}, kArea, 1038, 637));
    const DoubleClickContext all = CardContext(Channels({0, 1, 2, 3}));
    EXPECT_EQ(zoom.ShowPane(kChannelPane[1], all), DoubleClickResult::Relaid);
    EXPECT_EQ(zoom.selectedChannel(), 3);
    EXPECT_FALSE(zoom.zoomActive());
    // A change of pane resets the percent too, whereas a double click that ends a zoom leaves the
    // label at its old percent.
    EXPECT_EQ(zoom.PercentText(), "100%");
    EXPECT_EQ(zoom.ShowPane(-1, front), DoubleClickResult::Relaid);
    EXPECT_EQ(zoom.PaneLayout(kArea), kFourPanes);
}

// The point (700, 400) lies inside the area, so in the first half only the four-pane view can make
// the calls return false. In the second half a pane is enlarged and the points miss the area: x
// 1100 is past the right edge 1040, y 700 below the bottom edge 669.
TEST(VideoAreaZoom, RightButtonAndWheelDoNothingInFourPaneViewOrOutsideTheArea) {
    VideoAreaZoom four;
    EXPECT_FALSE(four.OnRightButtonUp({700, 400}, kArea, 518, 302));
    EXPECT_FALSE(four.OnWheel({700, 400}, 120, kArea, 518, 302));
    EXPECT_FALSE(four.zoomActive());
    EXPECT_EQ(four.zoomPercent(), 100);
    VideoAreaZoom one = Enlarged(0);
    EXPECT_FALSE(one.OnRightButtonUp({1100, 400}, kArea, 1038, 637));
    EXPECT_FALSE(one.OnWheel({500, 700}, 120, kArea, 1038, 637));
    EXPECT_EQ(one.zoomPercent(), 100);
}

TEST(VideoAreaZoom, RightButtonZoomsTo200AroundThePointerAndBack) {
    VideoAreaZoom zoom = Enlarged(0);
    ASSERT_TRUE(zoom.OnRightButtonUp({700, 400}, kArea, 1038, 637));
    EXPECT_TRUE(zoom.zoomActive());
    // The rectangle is x, y, width, height in picture pixels. The size is halved in whole numbers,
    // 1038 / 2 = 519 and 637 / 2 = 318, and the origin is the pointer less half of that: 700 - 259
    // = 441 and 400 - 159 = 241.
    EXPECT_EQ(zoom.zoomRect(), (ZoomRect{441, 241, 519, 318}));
    EXPECT_EQ(zoom.PercentText(), "200%");
    ASSERT_TRUE(zoom.OnRightButtonUp({700, 400}, kArea, 1038, 637));
    EXPECT_FALSE(zoom.zoomActive());
    // Ending the zoom with the right button restores the whole picture and resets the percent to
    // 100.
    EXPECT_EQ(zoom.zoomRect(), (ZoomRect{0, 0, 1038, 637}));
    EXPECT_EQ(zoom.PercentText(), "100%");
    // Near the top-left corner the origin is raised to 0.
    ASSERT_TRUE(zoom.OnRightButtonUp({100, 60}, kArea, 1038, 637));
    // Centred on the pointer the origin would be 100 - 259 = -159 and 60 - 159 = -99, so both are
    // raised to 0 while the size stays the same.
    EXPECT_EQ(zoom.zoomRect(), (ZoomRect{0, 0, 519, 318}));
}

TEST(VideoAreaZoom, WheelStepsByTenPercentBetween100And400) {
    const struct {
        const char* what;
        // One entry per wheel notch, 120 being Qt's unit for a notch. In the last case 30 notches
        // lead from 100 to 400, and the 31st must not go beyond.
        std::vector<int> deltas;
        int percent;
        bool active;
    } cases[] = {
        {"four steps forward", {120, 120, 120, 120}, 140, true},
        {"a step back from 100", {-120}, 100, false},
        {"forward and back to 100", {120, -120}, 100, false},
        {"forward from 400", std::vector<int>(31, 120), 400, true},
    };
    for (const auto& c : cases) {
        VideoAreaZoom zoom = Enlarged(1);
        for (const int delta : c.deltas) {
            // The wheel counts as handled even where the percent is already at its limit and stays
            // the same.
            EXPECT_TRUE(zoom.OnWheel({700, 400}, delta, kArea, 1038, 637)) << c.what;
        }
        EXPECT_EQ(zoom.zoomPercent(), c.percent) << c.what;
        EXPECT_EQ(zoom.zoomActive(), c.active) << c.what;
    }
    // 140 % re-centred on the pointer: 1038 / 1.4, 637 / 1.4, 700 - 1038 / 2.8, 400 - 637 / 2.8.
    VideoAreaZoom zoom = Enlarged(1);
    for (int i = 0; i < 4; ++i) {
        zoom.OnWheel({700, 400}, 120, kArea, 1038, 637);
    }
    // Fractions are dropped only at the end: 741.4 gives 741, 329.3 gives 329 and 172.5 gives 172.
    // Halving the rounded width first, as the right button's numbers do, would give 700 - 370 =
    // 330 instead.
    EXPECT_EQ(zoom.zoomRect(), (ZoomRect{329, 172, 741, 455}));
    EXPECT_EQ(zoom.PercentText(), "140%");
}

TEST(VideoAreaZoom, FlipCyclesThroughEightMirrorCombinationsOfTheRearPanes) {
    // Pane 1, 2, 3 mirrored after each press from the start; pane 0 never.
    const int expected[][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1},
                               {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}, {0, 1, 1}};
    VideoAreaZoom zoom;
    for (int press = 0; press < 10; ++press) {
        zoom.OnFlip();
        // The state counts presses modulo 8, and state 0 is the start, with nothing mirrored. The
        // eighth press returns to it, so the last two rows of the table repeat the first two.
        EXPECT_EQ(zoom.flipState(), (press + 1) % 8) << press;
        EXPECT_EQ(zoom.paneFlip(0), 0) << press;
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(zoom.paneFlip(p), expected[press][p - 1]) << press << " pane " << p;
        }
    }
    EXPECT_EQ(zoom.flipState(), 2);
}

// ---- In the window --------------------------------------------------------------------------

// A grey picture in four vertical bands of luma 40, 100, 160, 220, left to right, the
// first band being band `shift`.
struct BandPicture {
    static constexpr uint8_t kLuma[4] = {40, 100, 160, 220};
    // Builds planar YUV without padding. The chroma size is rounded up for odd dimensions (1038 x
    // 637 needs 519 x 319), and its constant 128 is neutral, so the picture is grey. The picture
    // only points into the two vectors: this object must outlive its use, and a copy would still
    // point at the original's buffers.
    BandPicture(int width, int height, int shift = 0)
        : luma(static_cast<size_t>(width) * height),
          chroma(((width + 1) / 2) * ((height + 1) / 2), 128) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // For width 1038 and no shift, column 259 gives 1036 / 1038 = 0 and column 260
                // gives 1, so the first band ends there.
                luma[static_cast<size_t>(y) * width + x] = kLuma[(x * 4 / width + shift) % 4];
            }
        }
        picture.plane[0] = luma.data();
        picture.plane[1] = picture.plane[2] = chroma.data();
        picture.pitch[0] = width;
        picture.pitch[1] = picture.pitch[2] = (width + 1) / 2;
        picture.width = width;
        picture.height = height;
    }
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
    YuvPicture picture;
};

// The band (0..3) whose grey is nearest to a shown pixel (limited-range luma to RGB).
int BandOf(QRgb pixel) {
    // The four lumas become greys 27, 97, 167 and 237, about 70 apart, which leaves ample room for
    // rounding in the conversion. Green alone is enough because the picture has no colour. Some
    // band is always returned, so a black pixel counts as band 0.
    int best = -1, bestDistance = 1 << 30;
    for (int band = 0; band < 4; ++band) {
        const int grey = (BandPicture::kLuma[band] - 16) * 255 / 219;
        const int distance = std::abs(qGreen(pixel) - grey);
        if (distance < bestDistance) {
            best = band;
            bestDistance = distance;
        }
    }
    return best;
}

TEST(VideoAreaZoomWindow, AZoomedMirroredPaneShowsTheMirroredPartOfItsPicture) {
    test::MainWindow window;
    CKestroUIView* view = window.view();
    view->AttachPlayback();
    window.Start({1280, 800});
    PlaybackAttachment& playback = *view->Playback();
    // Wait for the output to run first; otherwise the paused state checked after the double click
    // could be left over from the start.
    ASSERT_TRUE(test::SpinUntil([&] { return !playback.state().m_paused; }));
    // A PC file while the list is listing (none attached): no channel test.
    playback.engine().SetActiveList(ActiveList::Pc);

    // Pane 3 enlarged: the panes move at once; timer 1001 rebuilds them and resumes.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_EQ(playback.zoom().selectedChannel(), 3);
    EXPECT_TRUE(playback.state().m_paused);
    EXPECT_EQ(view->Control(PaneControl(3))->geometry(), QRect(2, 32, 1038, 637));
    EXPECT_EQ(view->Control(PaneControl(1))->geometry().size(), QSize(0, 0));
    // The controls have moved already, but the pane textures are rebuilt later by the timer. Their
    // size is valid to check only once the output has resumed.
    ASSERT_TRUE(test::SpinUntil([&] { return !playback.state().m_paused; }));
    ASSERT_EQ(playback.presentation().PaneTextureSize(3).width, 1038);
    ASSERT_EQ(playback.presentation().PaneTextureSize(3).height, 637);

    // Right button: 200 % around the pointer; three flip presses mirror pane 3 (state 3).
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(700, 400));
    EXPECT_EQ(view->Label(ControlId::Zoom)->text(), QStringLiteral("200%"));
    EXPECT_EQ(playback.state().zoomRect(), (ZoomRect{441, 241, 519, 318}));
    for (int i = 0; i < 3; ++i) {
        view->OnCommand(ControlId::Flip);
    }
    EXPECT_EQ(playback.state().paneFlip(3), 1);

    BandPicture bands(1038, 637);
    playback.presentation().PresentPicture(3, bands.picture);
    const QImage shown = view->Control(PaneControl(3))->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(1038, 637));
    // Picture columns 441..959 are shown mirrored: screen column x shows 959 - x / 2.
    for (const int x : {4, 200, 300, 420, 560, 700, 900, 1030}) {
        // The 519 columns shown are stretched to 1038, hence x / 2. Column 4 shows source 957,
        // band 3, where an unmirrored pane would show band 1; column 700 shows source 609, band 2.
        // The columns chosen keep clear of the band edges.
        const int source = 959 - x / 2;
        EXPECT_EQ(BandOf(shown.pixel(x, 300)), source * 4 / 1038) << "column " << x;
    }

    // The wheel back to 100 % shows the whole picture, still mirrored.
    for (int i = 0; i < 10; ++i) {
        // Ten notches back at ten percent each lead from 200 to exactly 100.
        QWheelEvent wheel(QPointF(700, 400), view->mapToGlobal(QPointF(700, 400)), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_EQ(view->Label(ControlId::Zoom)->text(), QStringLiteral("100%"));
    EXPECT_FALSE(playback.state().zoomActive());
    playback.presentation().PresentPicture(3, bands.picture);
    const QImage whole = view->Control(PaneControl(3))->grab().toImage();
    for (const int x : {10, 300, 700, 1030}) {
        // The whole picture mirrored reverses the bands: column 10 shows band 3 and column 1030
        // band 0.
        EXPECT_EQ(BandOf(whole.pixel(x, 300)), 3 - x * 4 / 1038) << "column " << x;
    }
}

TEST(VideoAreaGrab, HoldsThePanesPicturesAsShown) {
    test::MainWindow window;
    CKestroUIView* view = window.view();
    view->AttachPlayback();
    window.Start({1280, 800});
    PlaybackAttachment& playback = *view->Playback();
    ASSERT_TRUE(test::SpinUntil([&] { return !playback.state().m_paused; }));
    view->OnCommand(ControlId::Flip);  // state 1: panes 1, 2 and 3 mirrored

    // Held by pointer so that each picture stays where it was built when the vector grows, and
    // kept to the end of the test.
    std::vector<std::unique_ptr<BandPicture>> pictures;
    for (int p = 0; p < kPaneCount; ++p) {
        const PictureSize size = playback.presentation().PaneTextureSize(p);
        ASSERT_FALSE(size.empty()) << p;
        // The shift by the pane number starts each pane with a different band, so two panes
        // swapped in the grab would be noticed.
        pictures.push_back(std::make_unique<BandPicture>(size.width, size.height, p));
        playback.presentation().PresentPicture(p, pictures.back()->picture);
    }

    const QImage area = view->GrabVideoArea();
    ASSERT_EQ(area.size(), QSize(1038, 637));
    for (int p = 0; p < kPaneCount; ++p) {
        QWidget* pane = view->Control(PaneControl(p));
        // The grab starts at the video area's corner (2, 32) in the view, so pane 3 at (520, 334)
        // lies at (518, 302) in it.
        const QRect inArea = pane->geometry().translated(-2, -32);
        // The pane's own painting, pixel for pixel, where the pane stands.
        EXPECT_EQ(area.copy(inArea), pane->grab().toImage().convertToFormat(QImage::Format_RGB32))
            << p;
        // And it is the pane's picture, mirrored in panes 1 to 3.
        const int width = inArea.width();
        // One column well inside each quarter of the pane. In pane 1, 520 wide, column 52 mirrors
        // to 467, which is band 3, and the shift by 1 makes it band 0.
        for (const int x : {width / 10, width * 3 / 8, width * 5 / 8, width * 9 / 10}) {
            const int source = p == 0 ? x : width - 1 - x;
            EXPECT_EQ(BandOf(area.pixel(inArea.left() + x, inArea.center().y())),
                      (source * 4 / width + p) % 4)
                << "pane " << p << " column " << x;
        }
    }
}

// A card recording with channels 0 and 1 (panes 0 and 3): the double click asks the
// catalogue entry being played which channels it holds.
TEST(VideoAreaZoomCard, OnlyThePanesOfTheRecordingsChannelsEnlarge) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath(QStringLiteral("card"));
    ASSERT_TRUE(test::WriteCardgenCard(
        card, "--event 0 --drive 1 --park 0 --seconds 3 --channels 2 --size 160x96"));
    Profile profile(dir.filePath(QStringLiteral("Kestro.conf")));
    const std::unique_ptr<CMainFrame> frame =
        test::OpenCardWindow(card, profile, [](CKestroUIView& view) { view.AttachCards(); });
    CKestroUIView* view = frame->View();
    CardListPanel& list = view->Cards()->CardPanel();
    ASSERT_TRUE(
        test::SpinUntil([&] { return list.RowCount() == 1 && list.CardListReady(); }, 60000));
    ASSERT_TRUE(test::SpinUntil([&] { return !view->Boxes().AnyBoxShown(); }));
    PlaybackAttachment& playback = *view->Playback();
    PostWindowMessage(view, ListMessage::UM_PLAY_FROM_CARD, 0, list.RowData(0));
    ASSERT_TRUE(test::SpinUntil([&] { return playback.state().m_playbackRunning.load(); }, 30000));
    // Without this the double clicks below would be ignored before any channel is looked at, and
    // not refused.
    ASSERT_TRUE(view->Cards()->CardVideoReady());
    const std::vector<QRect> fourPanes = [&] {
        std::vector<QRect> rects;
        for (int p = 0; p < kPaneCount; ++p) {
            rects.push_back(view->Control(PaneControl(p))->geometry());
        }
        return rects;
    }();

    // Pane 1 shows channel 3 and pane 2 channel 2: refused. The layout stays, the output is
    // held and timer 1007 (not 1001) resumes it.
    for (const QPoint point : {QPoint(700, 100), QPoint(100, 500)}) {
        // The previous click's resume timer must have run out, or it could pass for the one this
        // click has to start.
        ASSERT_TRUE(test::SpinUntil([&] { return !view->Timers().IsActive(EngineTimer::Resume); }));
        QTest::mouseDClick(view, Qt::LeftButton, {}, point);
        EXPECT_EQ(playback.zoom().selectedChannel(), -1) << point.x() << "," << point.y();
        EXPECT_TRUE(playback.state().m_paused);
        EXPECT_TRUE(view->Timers().IsActive(EngineTimer::Resume));
        EXPECT_FALSE(view->Timers().IsActive(EngineTimer::RecreatePanes));
        for (int p = 0; p < kPaneCount; ++p) {
            EXPECT_EQ(view->Control(PaneControl(p))->geometry(), fourPanes[p]) << p;
        }
    }
    ASSERT_TRUE(test::SpinUntil([&] { return !playback.state().m_paused; }));
    // Pane 3 shows channel 1: it fills the video area, and a second double click returns.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_EQ(playback.zoom().selectedChannel(), 3);
    EXPECT_EQ(view->Control(PaneControl(3))->geometry(), QRect(2, 32, 1038, 637));
    // paneRect holds edges while QRect takes a width and height, so both lines describe the same
    // place.
    EXPECT_EQ(playback.state().paneRect(3), (PaneRect{2, 32, 1040, 669}));
    EXPECT_EQ(playback.state().m_selectedChannel, 3);
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_EQ(playback.zoom().selectedChannel(), -1);
    EXPECT_EQ(view->Control(PaneControl(3))->geometry(), QRect(520, 334, 520, 335));
    view->OnCommand(ControlId::Stop);
}

}  // namespace
}  // namespace kestro
