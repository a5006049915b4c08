// Presentation into real pane widgets (QT_QPA_PLATFORM=offscreen): what each pane shows,
// mirrored, zoomed, cleared, rebuilt, and fed by a decoder on another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "media/presentation.h"
#include "media/ui/video_pane.h"
#include "media/video_decoder.h"
#include "tests/cardgen/test_pattern.h"
#include "tests/media/video_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using cardgen::YuvColour;

// Colours the panes can show, as the BT.601 conversion gives them.
enum class Hue { Red, Green, Blue, Yellow, Grey, Clear, Other };

// The enum value is used as the index, so kNames must list its words in the order of Hue; a value
// added to the enum needs its word at the same place.
const char* HueName(Hue h) {
    static const char* const kNames[] = {"red",  "green", "blue", "yellow",
                                         "grey", "clear", "other"};
    return kNames[static_cast<int>(h)];
}

// Returns the reference colour whose summed distance over the three channels is under 40. (240,
// 10, 10) is 14 + 10 + 10 = 34 away from red and counts as Red; a blend of two bands falls through
// to Other.
Hue HueOf(QColor c) {
    struct Known {
        Hue hue;
        int r, g, b;
    };
    // The two closest references here are 255 apart, far more than twice the limit of 40, so a
    // colour can match one entry at most and the order of the table does not matter.
    static const Known kKnown[] = {
        {Hue::Red, 254, 0, 0},      {Hue::Green, 0, 255, 0},    {Hue::Blue, 0, 0, 255},
        {Hue::Yellow, 255, 255, 0}, {Hue::Grey, 130, 130, 130}, {Hue::Clear, 41, 41, 41},
    };
    for (const Known& k : kKnown) {
        if (std::abs(c.red() - k.r) + std::abs(c.green() - k.g) + std::abs(c.blue() - k.b) < 40) {
            return k.hue;
        }
    }
    return Hue::Other;
}

// A YUV 4:2:0 picture; even sizes.
struct Picture {
    int width, height;
    // The order matters: v takes its length from u.size() in the constructor, so u has to be
    // declared, and thus built, before v.
    std::vector<uint8_t> y, u, v;

    Picture(int w, int h)
        : width(w),
          height(h),
          y(static_cast<size_t>(w) * h),
          u(static_cast<size_t>(w / 2) * (h / 2)),
          v(u.size()) {}

    // Fills columns x0 to x1 - 1 and rows y0 to y1 - 1. One chroma byte serves a 2x2 block and the
    // last write to it wins, so an odd edge would recolour the neighbouring area. In a picture 320
    // wide, row 3 column 5 sets y[965] and entry 162 of both u and v.
    void Fill(int x0, int y0, int x1, int y1, YuvColour c) {
        for (int row = y0; row < y1; ++row) {
            for (int col = x0; col < x1; ++col) {
                y[static_cast<size_t>(row) * width + col] = c.y;
                u[static_cast<size_t>(row / 2) * (width / 2) + col / 2] = c.u;
                v[static_cast<size_t>(row / 2) * (width / 2) + col / 2] = c.v;
            }
        }
    }

    // The result borrows the planes of this Picture, which must outlive the view and keep its
    // vectors unresized. The chroma pitch is half the width, without padding.
    YuvPicture view() const {
        YuvPicture p;
        p.plane[0] = y.data();
        p.plane[1] = u.data();
        p.plane[2] = v.data();
        p.pitch[0] = width;
        p.pitch[1] = p.pitch[2] = width / 2;
        p.width = width;
        p.height = height;
        return p;
    }
};

// Top half: four vertical bands red, green, blue, yellow; bottom half grey. Width a
// multiple of 8.
Picture BandPicture(int width, int height) {
    Picture p(width, height);
    // At width 320 the bands start at columns 0, 80, 160 and 240. A width that is a multiple of 8
    // makes a band an even number of columns, so no chroma block is shared by two bands.
    for (int band = 0; band < 4; ++band) {
        p.Fill(band * width / 4, 0, (band + 1) * width / 4, height / 2,
               cardgen::kChannelColours[band]);
    }
    p.Fill(0, height / 2, width, height, cardgen::kBackgroundColour);
    return p;
}

// A view of four panes over the presentation, painted by real widgets.
class Stage {
  public:
    // The rectangles go into the state before CreatePaneRenderers, because the textures take their
    // sizes from them. m_presentation is built from state, which therefore has to be declared
    // above it.
    explicit Stage(const std::array<PaneRect, kPaneCount>& rects) : m_presentation(state) {
        m_view.resize(1100, 700);
        std::array<PaneTarget*, kPaneCount> targets{};
        for (int p = 0; p < kPaneCount; ++p) {
            panes[p] = new VideoPane(&m_view);
            panes[p]->Attach(&m_presentation, p);
            SetRect(p, rects[p]);
            targets[p] = panes[p];
        }
        // The panes are already children of the view here, so showing the view shows them too; a
        // child added later would need a show of its own.
        m_view.show();
        m_presentation.CreatePaneRenderers(targets);
    }

    // A PaneRect holds left, top, right and bottom, not a width and height. Grid(320, 180) puts
    // pane 1 right of pane 0, pane 2 below it, and pane 3 at {320, 180, 640, 360}.
    static std::array<PaneRect, kPaneCount> Grid(int w, int h) {
        return {PaneRect{0, 0, w, h}, PaneRect{w, 0, 2 * w, h}, PaneRect{0, h, w, 2 * h},
                PaneRect{w, h, 2 * w, 2 * h}};
    }

    // Keeps the rectangle in the state and the geometry of the widget equal. Once the renderers
    // exist, callers follow up with RecreatePaneRenderers so that the textures match the new size.
    void SetRect(int p, const PaneRect& r) {
        state.setPaneRect(p, r);
        panes[p]->setGeometry(r.left, r.top, r.width(), r.height());
    }

    VideoPresentation& presentation() { return m_presentation; }

    // What pane p shows now.
    QImage Grab(int p) {
        // Lets queued show, resize and repaint events run first, so the grab reflects the latest
        // picture.
        QCoreApplication::processEvents();
        return panes[p]->grab().toImage();
    }

    // Hues along the middle row of the top half, at the centres of four quarters.
    std::vector<Hue> TopQuarters(int p) {
        // For a pane of 320x180 the samples lie at columns 40, 120, 200 and 280 of row 45. These
        // are band centres, away from the edges where scaling could blend two colours.
        const QImage image = Grab(p);
        std::vector<Hue> out;
        for (int q = 0; q < 4; ++q) {
            out.push_back(
                HueOf(image.pixelColor((2 * q + 1) * image.width() / 8, image.height() / 4)));
        }
        return out;
    }

    EngineState state;
    VideoPane* panes[kPaneCount] = {};  // owned by m_view

  private:
    // Members go in reverse order: the presentation first, then this view, which deletes the panes
    // as its children, and state last. Moving m_presentation above the view would reverse the
    // first two steps.
    QWidget m_view;
    VideoPresentation m_presentation;  // destroyed first: detaches the panes
};

// Joins the hues into one string, so that a failed comparison prints the whole row of colours
// instead of a single mismatch.
std::string Names(const std::vector<Hue>& hues) {
    std::string s;
    for (Hue h : hues) {
        s += std::string(s.empty() ? "" : " ") + HueName(h);
    }
    return s;
}

TEST(Presentation, PaneShowsThePictureItWasGiven) {
    Stage stage(Stage::Grid(320, 180));
    const Picture picture = BandPicture(320, 180);
    stage.presentation().PresentPicture(0, picture.view());
    EXPECT_EQ(Names(stage.TopQuarters(0)), "red green blue yellow");
    const QImage image = stage.Grab(0);
    EXPECT_EQ(HueOf(image.pixelColor(10, 170)), Hue::Grey);
    EXPECT_EQ(HueOf(image.pixelColor(310, 170)), Hue::Grey);
    // The other panes were not touched.
    EXPECT_EQ(Names(stage.TopQuarters(1)), "clear clear clear clear");
}

TEST(Presentation, FlipMirrorsOnlyItsPane) {
    Stage stage(Stage::Grid(320, 180));
    stage.state.setPaneFlip(1, 1);
    const Picture picture = BandPicture(320, 180);
    for (int p = 0; p < kPaneCount; ++p) {
        stage.presentation().PresentPicture(p, picture.view());
    }
    EXPECT_EQ(Names(stage.TopQuarters(0)), "red green blue yellow");
    EXPECT_EQ(Names(stage.TopQuarters(1)), "yellow blue green red");
    EXPECT_EQ(Names(stage.TopQuarters(2)), "red green blue yellow");
    // Exact: column x of the mirrored pane is column width-1-x of the picture.
    const QImage plain = stage.Grab(0);
    // The columns lie at the ends and on both sides of the band edges, where an error of one
    // column shows. Mirrored column 79 must equal plain column 240, which is yellow, and column 80
    // must equal 239, which is blue.
    const QImage mirrored = stage.Grab(1);
    for (int x : {0, 79, 80, 81, 159, 160, 239, 240, 319}) {
        EXPECT_EQ(mirrored.pixel(x, 45), plain.pixel(319 - x, 45)) << x;
    }
    // The change shows from the next picture on.
    stage.state.setPaneFlip(1, 0);
    stage.presentation().PresentPicture(1, picture.view());
    EXPECT_EQ(Names(stage.TopQuarters(1)), "red green blue yellow");
}

// The zoom rectangle is left, top, width, height in picture pixels. One that sticks out is moved
// inside with its size kept: {300, 0, 160, 90} becomes columns 160 to 319, hence blue and yellow.
// An empty or oversized one shows the whole picture.
TEST(Presentation, ZoomStretchesOnlyTheRectangleClampedToThePicture) {
    struct Case {
        const char* name;
        bool active;
        ZoomRect rect;
        int flip;
        const char* top;    // hues of the four top quarters
        const char* whole;  // hue of the pane's bottom-left corner
    };
    // The mirrored cases also fix the order of the steps: the rectangle is cut from the unmirrored
    // picture and then flipped. For {160, 0, 160, 180} that gives yellow then blue; flipping first
    // would give green then red.
    const Case cases[] = {
        {"not zoomed", false, {80, 0, 160, 90}, 0, "red green blue yellow", "grey"},
        {"bands 2 and 3", true, {80, 0, 160, 180}, 0, "green green blue blue", "grey"},
        {"bands 2 and 3 mirrored", true, {80, 0, 160, 180}, 1, "blue blue green green", "grey"},
        {"bands 3 and 4 mirrored", true, {160, 0, 160, 180}, 1, "yellow yellow blue blue", "grey"},
        {"top left eighth", true, {0, 0, 80, 90}, 0, "red red red red", "red"},
        {"bottom left", true, {0, 90, 80, 90}, 0, "grey grey grey grey", "grey"},
        {"past the right and bottom edges",
         true,
         {10000, 10000, 160, 90},
         0,
         "grey grey grey grey",
         "grey"},
        {"past the right edge", true, {300, 0, 160, 90}, 0, "blue blue yellow yellow", "blue"},
        {"before the left edge", true, {-50, -50, 160, 90}, 0, "red red green green", "red"},
        {"larger than the picture", true, {0, 0, 10000, 10000}, 0, "red green blue yellow", "grey"},
        {"empty", true, {40, 40, 0, 0}, 0, "red green blue yellow", "grey"},
    };
    Stage stage(Stage::Grid(320, 180));
    const Picture picture = BandPicture(320, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stage is shared by the cases, so both zoom and flip are set for each one; otherwise
        // a case would inherit the settings of the one before.
        stage.state.setZoom(c.active, c.rect);
        stage.state.setPaneFlip(0, c.flip);
        stage.presentation().PresentPicture(0, picture.view());
        EXPECT_EQ(Names(stage.TopQuarters(0)), c.top);
        EXPECT_STREQ(HueName(HueOf(stage.Grab(0).pixelColor(2, 177))), c.whole);
    }
}

TEST(Presentation, EmptyPaneHasNoTextureAndTakesNoPicture) {
    // Panes 2 and 3 each lose one dimension, since a zero width or a zero height alone must be
    // enough to leave a pane without a texture. Panes 0 and 1 show that their neighbours are
    // unaffected.
    auto rects = Stage::Grid(320, 180);
    rects[2] = {0, 180, 0, 360};      // width 0
    rects[3] = {320, 180, 640, 180};  // height 0
    Stage stage(rects);
    EXPECT_TRUE(stage.presentation().hasTexture(0));
    EXPECT_TRUE(stage.presentation().hasTexture(1));
    for (int p : {2, 3}) {
        EXPECT_FALSE(stage.presentation().hasTexture(p)) << p;
        EXPECT_TRUE(stage.presentation().PaneTextureSize(p).empty()) << p;
    }
    const PictureSize size = stage.presentation().PaneTextureSize(1);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 180);
}

TEST(Presentation, PictureOfAnotherSizeIsDropped) {
    Stage stage(Stage::Grid(320, 180));
    // A picture must have exactly the size of the pane's texture. 160x90 has the right proportions
    // for 320x180, yet it is not stretched, and the pane keeps its clear colour.
    const Picture small = BandPicture(160, 90);
    stage.presentation().PresentPicture(0, small.view());
    EXPECT_EQ(Names(stage.TopQuarters(0)), "clear clear clear clear");
}

TEST(Presentation, RebuildFollowsThePaneRectangles) {
    Stage stage(Stage::Grid(320, 180));
    // Pane 0 alone over the whole area, the others empty, as when a pane is enlarged.
    stage.SetRect(0, {0, 0, 640, 360});
    for (int p = 1; p < kPaneCount; ++p) {
        stage.SetRect(p, {});
    }
    stage.presentation().RecreatePaneRenderers();
    EXPECT_EQ(stage.presentation().PaneTextureSize(0).width, 640);
    EXPECT_EQ(stage.presentation().PaneTextureSize(0).height, 360);
    for (int p = 1; p < kPaneCount; ++p) {
        EXPECT_FALSE(stage.presentation().hasTexture(p));
    }
    // A picture scaled for the old layout can still arrive after a rebuild. At 320x180 it no
    // longer fits the 640x360 texture and must be dropped, leaving the freshly cleared pane as it
    // is.
    const Picture old = BandPicture(320, 180);
    const Picture big = BandPicture(640, 360);
    stage.presentation().PresentPicture(0, old.view());  // scaled before the rebuild
    EXPECT_EQ(Names(stage.TopQuarters(0)), "clear clear clear clear");
    stage.presentation().PresentPicture(0, big.view());
    EXPECT_EQ(Names(stage.TopQuarters(0)), "red green blue yellow");
}

TEST(Presentation, ClearPlayAreaFillsEveryPaneAndSaysSoFourTimes) {
    Stage stage(Stage::Grid(320, 180));
    const Picture picture = BandPicture(320, 180);
    // Gives the panes something to erase: without the clear, the two points checked below would be
    // red at (5, 5) and grey 130 at (300, 170).
    for (int p = 0; p < kPaneCount; ++p) {
        stage.presentation().PresentPicture(p, picture.view());
    }
    testing::internal::CaptureStdout();
    stage.presentation().ClearPlayArea();
    // Pushes out text still held in the stdio buffer before the captured output is read back.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ClearPlayArea\nClearPlayArea\nClearPlayArea\nClearPlayArea\n");
    for (int p = 0; p < kPaneCount; ++p) {
        const QImage image = stage.Grab(p);
        EXPECT_EQ(image.pixelColor(5, 5), QColor(41, 41, 41)) << p;
        EXPECT_EQ(image.pixelColor(300, 170), QColor(41, 41, 41)) << p;
    }
}

TEST(Presentation, FailedUploadIsReportedAndThePaneStillDrawn) {
    Stage stage(Stage::Grid(320, 180));
    const Picture picture = BandPicture(320, 180);
    stage.presentation().PresentPicture(0, picture.view());
    // Only the U plane is missing. The size still matches the texture, so the picture gets as far
    // as the upload and fails there, and the pane goes on showing the picture uploaded before it.
    YuvPicture broken = picture.view();
    broken.plane[1] = nullptr;
    testing::internal::CaptureStdout();
    stage.presentation().PresentPicture(0, broken);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SDL_UpdateYUVTexture Error\n");
    EXPECT_EQ(Names(stage.TopQuarters(0)), "red green blue yellow");
}

TEST(Presentation, PaneAndPresentationMayGoInEitherOrder) {
    EngineState state;
    // The rectangle, the widgets and the picture are all 160x96, so a picture is not refused for
    // its size in the blocks below.
    state.setPaneRect(0, {0, 0, 160, 96});
    const Picture picture = BandPicture(160, 96);
    {
        auto pane = std::make_unique<VideoPane>();
        pane->resize(160, 96);
        VideoPresentation presentation(state);
        pane->Attach(&presentation, 0);
        presentation.CreatePaneRenderers({pane.get(), nullptr, nullptr, nullptr});
        pane.reset();  // the widget first
        // The destructor of the widget has to detach it from the presentation. The next call then
        // presents to a pane that has no widget and must simply return.
        EXPECT_FALSE(presentation.hasTexture(0));
        presentation.PresentPicture(0, picture.view());
    }
    {
        VideoPane pane;
        pane.resize(160, 96);
        {
            VideoPresentation presentation(state);
            pane.Attach(&presentation, 0);
            presentation.CreatePaneRenderers({&pane, nullptr, nullptr, nullptr});
            presentation.PresentPicture(0, picture.view());
        }  // the presentation first
        // The widget outlives its presentation and must still be able to paint by itself. It shows
        // the clear colour; a picture left over would be red at this point.
        EXPECT_EQ(pane.grab().toImage().pixelColor(5, 5), QColor(41, 41, 41));
    }
    {
        // The owner detaches the pane, then the presentation goes, then the widget: the
        // widget must know it was detached and never reach back into the presentation.
        VideoPane pane;
        pane.resize(160, 96);
        {
            VideoPresentation presentation(state);
            pane.Attach(&presentation, 0);
            presentation.CreatePaneRenderers({&pane, nullptr, nullptr, nullptr});
            presentation.PresentPicture(0, picture.view());
            presentation.DetachPane(0);
            EXPECT_FALSE(presentation.hasTexture(0));
            EXPECT_EQ(pane.grab().toImage().pixelColor(5, 5), QColor(41, 41, 41));
        }
    }
}

// Decoding real recordings into the panes.

class DecodedRecordings : public testing::Test {
  protected:
    // Runs once for the whole suite, so one generated recording serves its tests, which only read
    // it. The directory comes first because the recording is written into it, and it is deleted
    // last.
    static void SetUpTestSuite() {
        m_dir = new test::TempDir;
        m_four = new test::VideoRecording(test::GenerateVideoRecording(
            m_dir->file("four.CDR"), "--codec h264 --channels 4 --seconds 2 --size 320x180"));
    }
    static void TearDownTestSuite() {
        delete m_four;
        delete m_dir;
    }

    // Feeds the samples in file order and then flushes, since a decoder may hold pictures back
    // until it is told that no more data follows. Without the flush, the exact counts the tests
    // expect could fall short.
    static void Play(VideoDecoder& decoder, const test::VideoRecording& recording) {
        decoder.PrepareVideoDecoders(recording.codec);
        for (const test::VideoSample& s : recording.samples) {
            decoder.DecodeSample(s.channel, s.bytes.data(), s.bytes.size());
        }
        decoder.FlushVideoDecoders();
    }

    // Static because GoogleTest builds a new fixture object for each test, while these two must
    // last from SetUpTestSuite to TearDownTestSuite.
    static inline test::TempDir* m_dir = nullptr;
    static inline test::VideoRecording* m_four = nullptr;
};

// Hue of the pane's left half (the channel colour) and of its right half (grey).
std::pair<Hue, Hue> Halves(Stage& stage, int pane) {
    const QImage image = stage.Grab(pane);
    const int row = image.height() * 7 / 8;  // below the moving square
    return {HueOf(image.pixelColor(image.width() / 8, row)),
            HueOf(image.pixelColor(image.width() * 7 / 8, row))};
}

TEST_F(DecodedRecordings, EveryChannelInItsPaneMirroredWhereFlipped) {
    Stage stage(Stage::Grid(240, 136));
    stage.state.m_playbackRunning = true;
    // Pane 3 receives channel 1, so flipping it swaps that channel's green left half with the grey
    // right half.
    stage.state.setPaneFlip(3, 1);
    VideoDecoder decoder(stage.state, stage.presentation());
    Play(decoder, *m_four);
    // Channels 0..3 are red, green, blue, yellow; channel c in pane {0, 3, 2, 1}[c].
    EXPECT_EQ(Halves(stage, 0), std::make_pair(Hue::Red, Hue::Grey));
    EXPECT_EQ(Halves(stage, 1), std::make_pair(Hue::Yellow, Hue::Grey));
    EXPECT_EQ(Halves(stage, 2), std::make_pair(Hue::Blue, Hue::Grey));
    EXPECT_EQ(Halves(stage, 3), std::make_pair(Hue::Grey, Hue::Green));  // mirrored
    // Two seconds of recording give 60 pictures a channel, including those that come out only with
    // the flush.
    for (int c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(decoder.channel(c).picturesShown, 60) << c;
    }
}

TEST_F(DecodedRecordings, PanesWithoutPictureAreNeitherDecodedNorDrawn) {
    struct Case {
        const char* name;
        int selected;
        std::vector<int> shownPanes;
    };
    const Case cases[] = {
        {"pane 1 zero width", -1, {0, 2, 3}},
        {"pane 3 alone", 3, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(Stage::Grid(240, 136));
        stage.state.m_playbackRunning = true;
        if (c.selected >= 0) {
            // The layout of a pane shown alone: the others get empty rectangles.
            for (int p = 0; p < kPaneCount; ++p) {
                stage.SetRect(p, p == c.selected ? PaneRect{0, 0, 480, 272} : PaneRect{});
            }
            // Here the field holds a pane number. With 3 selected, the channel expected to be
            // decoded is 1, because that is the channel shown in pane 3.
            stage.state.m_selectedChannel = c.selected;
        } else {
            // Right equals left, so the width is 0. Pane 1 shows channel 3, whose counts must
            // therefore stay at 0.
            stage.SetRect(1, {240, 0, 240, 136});
        }
        stage.presentation().RecreatePaneRenderers();
        VideoDecoder decoder(stage.state, stage.presentation());
        Play(decoder, *m_four);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const int pane = kChannelPane[ch];
            const bool shown =
                std::find(c.shownPanes.begin(), c.shownPanes.end(), pane) != c.shownPanes.end();
            // A hidden channel must not even have packets sent to its decoder; checking only the
            // shown pictures would miss wasted decoding.
            EXPECT_EQ(decoder.channel(ch).packetsSent, shown ? 60 : 0) << ch;
            EXPECT_EQ(decoder.channel(ch).picturesShown, shown ? 60 : 0) << ch;
            if (shown) {
                // The cast works because Hue begins with red, green, blue and yellow, in the order
                // of the channel colours.
                EXPECT_EQ(Halves(stage, pane).first, static_cast<Hue>(ch)) << ch;
            }
        }
    }
}

// Paints each time on the thread it runs on.
class CountingPane : public VideoPane {
  public:
    // Atomic because a paint on the wrong thread, which is what the second counter looks for,
    // would touch them concurrently.
    std::atomic<int> paints{0};
    std::atomic<int> paintsOffThread{0};

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        // Qt widgets may be painted only on the thread of the application object, so a paint
        // anywhere else counts as an error.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            ++paintsOffThread;
        }
        VideoPane::paintEvent(event);
    }
};

TEST_F(DecodedRecordings, DecoderThreadDrawsWhileTheViewChangesLayout) {
    EngineState state;
    state.m_playbackRunning = true;
    QWidget view;
    view.resize(480, 272);
    CountingPane* panes[kPaneCount];
    // Declared after view so that it is destroyed first, while the panes owned by view still
    // exist.
    VideoPresentation presentation(state);
    std::array<PaneTarget*, kPaneCount> targets{};
    const auto grid = Stage::Grid(240, 136);
    for (int p = 0; p < kPaneCount; ++p) {
        panes[p] = new CountingPane;
        panes[p]->setParent(&view);
        panes[p]->setGeometry(grid[p].left, grid[p].top, grid[p].width(), grid[p].height());
        panes[p]->Attach(&presentation, p);
        state.setPaneRect(p, grid[p]);
        targets[p] = panes[p];
    }
    view.show();
    presentation.CreatePaneRenderers(targets);

    VideoDecoder decoder(state, presentation);
    std::atomic<bool> done{false};
    std::thread decoderThread([&] {
        // Three rounds at least; on a busy machine the layouts may hold the decoder off for
        // whole rounds, so it plays on (a bounded number of rounds) until it has shown some.
        for (int round = 0; round < 3 || (decoder.channel(0).picturesShown == 0 && round < 200);
             ++round) {
            Play(decoder, *m_four);
        }
        done = true;
    });
    // Meanwhile the user-interface thread enlarges pane 0, returns to four panes, flips and
    // zooms, holding the decoder off with m_paused around each rebuild, as layouts do.
    int step = 0;
    // This thread has to keep running its event loop while the decoder plays, because repaints of
    // the panes are handled here. Joining straight away would leave no layout changes to test
    // against.
    while (!done) {
        // Set before the first rectangle changes and cleared only after the rebuild, so that the
        // decoder is held off while rectangles and textures disagree.
        state.m_paused = true;
        const bool alone = step % 2 == 0;
        for (int p = 0; p < kPaneCount; ++p) {
            state.setPaneRect(p,
                              alone ? (p == 0 ? PaneRect{0, 0, 480, 272} : PaneRect{}) : grid[p]);
        }
        state.m_selectedChannel = alone ? 0 : -1;
        presentation.RecreatePaneRenderers();
        state.setPaneFlip(3, step % 3 == 0);
        // The zoom is on at steps 1, 5, 9 and so on. These are odd, so it falls on the four-pane
        // layout; step 5 uses {5, 5, 120, 68}, half the pane in both directions.
        state.setZoom(step % 4 == 1, {step % 200, step % 100, 120, 68});
        state.m_paused = false;
        // Leaves the decoder at least 10 ms unpaused in each step, with repaints handled in
        // between.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ++step;
    }
    // The join comes before the counters are read, so the decoder thread can no longer change
    // them. The last processEvents handles repaints still queued when it ended.
    decoderThread.join();
    QCoreApplication::processEvents();
    EXPECT_GT(step, 0);
    int paints = 0;
    for (CountingPane* pane : panes) {
        paints += pane->paints;
        EXPECT_EQ(pane->paintsOffThread, 0);
    }
    EXPECT_GT(paints, 0);
    EXPECT_GT(decoder.channel(0).picturesShown, 0);
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    // Must happen before QApplication is constructed, which is when Qt picks its platform. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    av_log_set_level(AV_LOG_FATAL);
    // Widgets need a QApplication, so it exists before the first test runs and lives until the
    // last one is done. Qt and GoogleTest each take their own options out of argv.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
