// The graph painter and the pictures of the telemetry controls, on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRect>

#include <iterator>
#include <mutex>

#include "controls/bitmap_button_ex.h"
#include "controls/bitmap_resource.h"
#include "media/playback_store.h"
#include "media/recording_store.h"
#include "telemetry/telemetry_display.h"
#include "telemetry/ui/graph_panel_widget.h"
#include "telemetry/ui/telemetry_pictures.h"
#include "tests/support/avi_fixture.h"
#include "tests/telemetry/telemetry_fakes.h"

namespace kestro {
namespace {

constexpr QRgb kBar = qRgb(23, 23, 23);
constexpr QRgb kGuide = qRgb(65, 65, 65);
constexpr QRgb kXAxis = qRgb(129, 192, 111);
constexpr QRgb kSpeed = qRgb(255, 0, 127);
constexpr QRgb kWindow = qRgb(40, 40, 40);

// A main window stand-in: a plain dark widget with the graph painter inside.
class GraphWindow : public testing::Test {
  protected:
    GraphWindow() : window(), panel(&window) {
        window.resize(1280, 720);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(kWindow));
        window.setPalette(palette);
        window.show();
    }
    QImage Shot() { return window.grab().toImage(); }

    QWidget window;
    CGraphPanel panel;
};

TEST_F(GraphWindow, PaintsPanelAndKeepsLinesThroughRepaints) {
    panel.DrawPanel({125, 590, 910, 650, 620});
    panel.DrawSegment({GraphPen::XAxis, {200, 600}, {300, 600}});
    panel.DrawSegment({GraphPen::Speed, {300, 640}, {400, 640}});
    panel.DrawSegment({GraphPen::XAxis, {500, 500}, {600, 500}});  // above: at the top edge
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QImage shot = Shot();
        EXPECT_EQ(shot.pixel(150, 595), kBar);
        EXPECT_EQ(shot.pixel(150, 620), kGuide);
        EXPECT_EQ(shot.pixel(909, 620), kGuide);
        EXPECT_EQ(shot.pixel(910, 620), kWindow);  // right end exclusive
        EXPECT_EQ(shot.pixel(250, 600), kXAxis);
        EXPECT_EQ(shot.pixel(350, 640), kSpeed);
        EXPECT_EQ(shot.pixel(550, 500), kWindow);
        EXPECT_EQ(shot.pixel(550, 590), kXAxis);
        EXPECT_EQ(shot.pixel(100, 600), kWindow);
        window.repaint();  // a full repaint of the window must not lose anything
    }
    panel.DrawPanel({125, 590, 910, 650, 620});
    const QImage cleared = Shot();
    EXPECT_EQ(cleared.pixel(250, 600), kBar);
    EXPECT_EQ(cleared.pixel(550, 590), kBar);
}

TEST_F(GraphWindow, FollowsTheWindowAndStaysUnderControls) {
    window.resize(900, 700);
    EXPECT_EQ(panel.geometry(), window.rect());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    QLabel label(&window);
    label.setAutoFillBackground(true);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    label.setGeometry(240, 600, 20, 20);
    label.show();
    panel.DrawPanel({125, 570, 530, 630, 600});
    panel.DrawSegment({GraphPen::XAxis, {200, 610}, {300, 610}});
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(220, 610), kXAxis);
    EXPECT_EQ(shot.pixel(245, 602), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(250, 610), qRgb(255, 255, 255));  // the control covers the line
}

// The display drawing into the painter: what is shown is what was drawn, at the display's
// coordinates.
TEST_F(GraphWindow, DisplayDrawsThroughThePainter) {
    PlaybackStore records;
    RecordingStore& store = records.current;
    test::FakeTelemetryHost host;
    test::FakeMap map;
    test::MemorySpeedUnit unit;
    host.durations = {{0, 1}};  // ten samples across: index 1 at x = 203
    test::AppendSensor6(store, 1.0f, 0.0f, 0.0f);
    test::AppendSensor6(store, 1.0f, 0.0f, 0.0f);
    TelemetryDisplay display(records, host, map, unit, panel);
    display.OnGraphRefresh();
    display.OnTelemetry(1);
    display.OnTelemetry(3);
    ASSERT_EQ(panel.graph().segments().size(), 3u);
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(160, 604), kXAxis);             // 1 g
    EXPECT_EQ(shot.pixel(160, 619), qRgb(117, 27, 27));  // Z drawn last over Y at 0 g
    EXPECT_EQ(shot.pixel(600, 595), kBar);
}

// G-sensor readings of +-4 g (a crash, a pothole, a camera whose sensor reads +-4 g) on the
// +-2 g scale, and speed drawn past the panel's right end: nothing reaches the window
// outside the panel's band (where the seek slider, its labels and the panes are); a value
// beyond the top or bottom is drawn along that edge, at the scale of the values inside.
TEST_F(GraphWindow, LinesStayInsideThePanel) {
    PlaybackStore records;
    RecordingStore& store = records.current;
    test::FakeTelemetryHost host;
    test::FakeMap map;
    test::MemorySpeedUnit unit;
    host.durations = {{0, 1}};  // ten samples across: sample i at x = 125 + 78 i
    const float values[] = {0.0f, 4.0f, -4.0f, 1.0f, 4.0f, -1.0f, -4.0f, 0.0f};
    for (const float g : values) {
        test::AppendSensor6(store, g, -g, 0.0f);
    }
    TelemetryDisplay display(records, host, map, unit, panel);
    display.OnGraphRefresh();
    for (int frame = 1; frame <= 3 * static_cast<int>(std::size(values)); ++frame) {
        display.OnTelemetry(frame);
    }
    ASSERT_EQ(panel.graph().segments().size(), 3 * (std::size(values) - 1));
    // A speed line running past the panel's right end, and one far below it.
    panel.DrawSegment({GraphPen::Speed, {850, 600}, {1100, 600}});
    panel.DrawSegment({GraphPen::Speed, {300, 640}, {300, 719}});

    const QRect band(QPoint(125, 590), QPoint(909, 649));  // the panel, ends exclusive
    const QImage shot = Shot();
    int outside = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (!band.contains(x, y) && shot.pixel(x, y) != kWindow) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    // +4 g at sample 1 (x 203) on the top edge, -4 g at sample 2 (x 281) on the bottom one;
    // 1 g at sample 3 where the scale puts it (15 pixels a g above the zero line).
    EXPECT_EQ(shot.pixel(203, 590), kXAxis);
    EXPECT_EQ(shot.pixel(281, 649), kXAxis);
    EXPECT_EQ(shot.pixel(359, 604), kXAxis);
    EXPECT_EQ(shot.pixel(900, 600), kSpeed);
    EXPECT_EQ(shot.pixel(300, 649), kSpeed);  // down to the bottom edge, no farther
}

TEST(TelemetryPictures, ResourcesAndPlaceholders) {
    struct Case {
        Picture picture;
        QSize size;
    };
    const Case cases[] = {{Picture::GraphSpeedPressed, {40, 40}},
                          {Picture::GraphGSensorNormal, {40, 40}},
                          {Picture::GraphGSensorPressed, {40, 40}},
                          {Picture::UnitKmh, {32, 13}},
                          {Picture::UnitMph, {32, 13}},
                          {Picture::GraphSpeedNormal, {40, 40}},
                          {Picture::PauseNormal, {40, 40}},
                          {Picture::PausePressed, {40, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(PictureNumber(c.picture));
        const QPixmap picture = TelemetryPicture(c.picture);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_FALSE(LoadBitmapResource(c.picture).isNull()) << "artwork missing";
        EXPECT_EQ(PlaceholderPicture(c.picture).size(), c.size);
    }
    const QPixmap unknown = TelemetryPicture(static_cast<Picture>(99999));
    EXPECT_EQ(unknown.size(), QSize(40, 40));
}

// The faces of each state the display shows: the graph mode button (G-sensor 625 / 626 / 626,
// speed 630 / 624 / 624), the unit button (km/h 627 / 628 / 628, mph 628 / 627 / 627) and the
// play button while playing (392 / 393 / 393).
TEST(TelemetryPictures, FacesOfTheStates) {
    const struct {
        TelemetryButtonFaces faces;
        int normal, selected, hover;
    } cases[] = {
        {GraphModeFaces(0), 625, 626, 626}, {GraphModeFaces(1), 630, 624, 624},
        {SpeedUnitFaces(1), 627, 628, 628}, {SpeedUnitFaces(0), 628, 627, 627},
        {kPlayingFaces, 392, 393, 393},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureNumber(c.faces.normal), c.normal);
        EXPECT_EQ(PictureNumber(c.faces.selected), c.selected);
        EXPECT_EQ(PictureNumber(c.faces.hover), c.hover);
    }
}

TEST(TelemetryPictures, ButtonShowsPlaceholderForMissingArtwork) {
    const QString root = BitmapResourceRoot();
    test::TempDir empty;
    CBitmapButtonEx button;
    SetBitmapResourceRoot(QString::fromStdString(empty.path()));
    ApplyButtonFaces(button, SpeedUnitFaces(1));
    SetBitmapResourceRoot(root);
    EXPECT_EQ(button.size(), QSize(32, 13));
    const QImage placeholder = button.grab().toImage();
    EXPECT_EQ(placeholder.pixel(0, 0), qRgb(0x5A, 0x5A, 0x5A));  // its frame
    EXPECT_EQ(placeholder.pixel(3, 1), qRgb(0x24, 0x24, 0x24));

    ApplyButtonFaces(button, GraphModeFaces(1));  // artwork present again
    EXPECT_EQ(button.NormalBitmap(), Picture::GraphSpeedNormal);
    EXPECT_EQ(button.PressedBitmap(), Picture::GraphSpeedPressed);
    EXPECT_EQ(button.HoverBitmap(), Picture::GraphSpeedPressed);
    EXPECT_EQ(button.size(), QSize(40, 40));
    // It paints exactly as a button that never lacked its pictures.
    CBitmapButtonEx plain;
    plain.LoadBitmaps(Picture::GraphSpeedNormal, Picture::GraphSpeedPressed);
    plain.SizeToContent();
    EXPECT_EQ(button.grab().toImage(), plain.grab().toImage());
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
