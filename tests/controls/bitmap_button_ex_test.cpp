/*
 * Checks which picture a CBitmapButtonEx shows as its state changes, and how loading, sizing,
 * hovering, painting and clicking behave. The fixture writes solid-colour PNGs into a temporary
 * folder and makes that folder the loader's root, so a picture's number or colour tells which one
 * was chosen. The tests build their buttons on the stack as children of the fixture's window, so a
 * button is gone before its parent. State tests ask ShownBitmap directly, while the pointer,
 * painting and click tests first show the window and wait until it is exposed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "controls/bitmap_button_ex.h"
#include "tests/app/qt_gui_print.h"
#include "tests/controls/picture_fixture.h"

namespace kestro {
namespace {

using test::PictureFolder;

// The test's own pictures, written into its folder below (none is one of the program's).
constexpr Picture kNone = Picture::None;
// The numbers must stay distinct: SetUp names the files after them, so two equal ones would
// overwrite each other's picture.
constexpr Picture kBlue = static_cast<Picture>(10);
constexpr Picture kGreen = static_cast<Picture>(11);
constexpr Picture kYellow = static_cast<Picture>(12);
constexpr Picture kGrey = static_cast<Picture>(13);
constexpr Picture kCyan = static_cast<Picture>(14);
constexpr Picture kEdged = static_cast<Picture>(20);  // 24 x 16, its left third magenta
// SetUp writes no file for these two, which is what makes loading them fail.
constexpr Picture kMissing = static_cast<Picture>(99);
constexpr Picture kMissingToo = static_cast<Picture>(98);

class BitmapButton : public testing::Test {
  protected:
    void SetUp() override {
        pictures.Add(PictureNumber(kBlue), {40, 40}, Qt::blue);
        pictures.Add(PictureNumber(kGreen), {40, 40}, Qt::green);
        pictures.Add(PictureNumber(kYellow), {40, 40}, Qt::yellow);
        pictures.Add(PictureNumber(kGrey), {40, 40}, Qt::gray);
        pictures.Add(PictureNumber(kCyan), {40, 40}, Qt::cyan);
        // Columns 0 to 7 become magenta and 8 to 23 stay blue; the magenta test samples both sides
        // of that edge.
        pictures.Add(PictureNumber(kEdged), {24, 16}, Qt::blue, 8);
        window.resize(200, 100);
        window.setAutoFillBackground(true);
        QPalette palette;
        // Must match the grey that the magenta test expects behind and beside the button.
        palette.setColor(QPalette::Window, QColor(0x29, 0x29, 0x29));
        window.setPalette(palette);
    }

    // Redirects the picture root when constructed, before SetUp runs, and puts the old root back
    // when destroyed, so the redirection does not outlast the test.
    PictureFolder pictures;
    QWidget window;
};

TEST_F(BitmapButton, PictureFollowsTheStateAndHoverWins) {
    // Hover beats pressed, and a state whose picture is None falls back to the normal one. With
    // pressed green, hover cyan and the button both down and hovered, cyan must show; with pressed
    // None and no hover, blue.
    const struct {
        const char* name;
        Picture pressed, focused, disabled, hover;  // loaded pictures
        bool down, enabled, hovering;
        Picture shown;
    } cases[] = {
        {"normal", kGreen, kNone, kGrey, kCyan, false, true, false, kBlue},
        {"pressed", kGreen, kNone, kGrey, kCyan, true, true, false, kGreen},
        {"pressed without picture", kNone, kNone, kGrey, kCyan, true, true, false, kBlue},
        {"disabled", kGreen, kNone, kGrey, kCyan, false, false, false, kGrey},
        {"disabled without picture", kGreen, kNone, kNone, kCyan, false, false, false, kBlue},
        {"hover", kGreen, kNone, kGrey, kCyan, false, true, true, kCyan},
        {"hover while pressed", kGreen, kNone, kGrey, kCyan, true, true, true, kCyan},
        {"hover without picture", kGreen, kNone, kGrey, kNone, false, true, true, kBlue},
        {"hover equal to pressed looks pressed", kGreen, kNone, kNone, kGreen, false, true, true,
         kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for every row, so no picture or hover state carries over from the row
        // before.
        CBitmapButtonEx button(&window);
        ASSERT_TRUE(button.LoadBitmaps(kBlue, c.pressed, c.focused, c.disabled));
        button.SetHoverBitmap(c.hover);
        button.setDown(c.down);
        button.setEnabled(c.enabled);
        if (c.hovering) {
            // Sent straight to the button, so the hover state is set before sendEvent returns,
            // without a shown window or a real pointer.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&button, &enter);
        }
        EXPECT_EQ(button.HoverFlag(), c.hovering ? 1 : 0);
        EXPECT_EQ(button.ShownBitmap(), c.shown);
    }
}

TEST_F(BitmapButton, LoadingReportsMissingPicturesAndReplacesAllFour) {
    CBitmapButtonEx button(&window);
    EXPECT_FALSE(button.LoadBitmaps(kMissing, kGreen));  // no normal picture
    EXPECT_EQ(button.ShownBitmap(), kNone);
    // A missing optional picture makes the call return false, yet the normal picture is loaded and
    // shown; the result alone does not mean the button is empty.
    EXPECT_FALSE(button.LoadBitmaps(kBlue, kGreen, kMissingToo));  // an optional one is missing
    EXPECT_EQ(button.ShownBitmap(), kBlue);
    EXPECT_TRUE(button.LoadBitmaps(kBlue, kGreen, kNone, kGrey));
    EXPECT_TRUE(button.LoadBitmaps(kYellow));  // the old pressed and disabled pictures go
    button.setDown(true);
    button.setEnabled(false);
    EXPECT_EQ(button.ShownBitmap(), kYellow);
    // ShownBitmap gives one picture for the current state, so the pressed slot is asked for
    // separately to prove that green is gone.
    EXPECT_EQ(button.PressedBitmap(), kNone);
}

TEST_F(BitmapButton, HoverNoneKeepsTheLoadedHoverPicture) {
    CBitmapButtonEx button(&window);
    button.LoadBitmaps(kBlue, kGreen);
    button.SetHoverBitmap(kCyan);
    button.SetHoverBitmap(kNone);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    // None clears the number that HoverBitmap reports but not the picture already loaded, so the
    // two getters disagree on purpose here. A button that never had a hover picture shows the
    // normal one instead, as the state table checks.
    EXPECT_EQ(button.HoverBitmap(), kNone);
    EXPECT_EQ(button.ShownBitmap(), kCyan);
}

// The pressed picture is 40 x 40 and the normal one 24 x 16, so the result shows which of them set
// the size. The corner at (30, 20) must not move.
TEST_F(BitmapButton, SizeToContentTakesTheNormalPictureSize) {
    CBitmapButtonEx button(&window);
    button.setGeometry(30, 20, 5, 5);
    button.LoadBitmaps(kEdged, kGreen);
    button.SizeToContent();
    EXPECT_EQ(button.geometry(), QRect(30, 20, 24, 16));
}

TEST_F(BitmapButton, PointerOverTheButtonShowsTheHoverPictureUntilItLeaves) {
    CBitmapButtonEx button(&window);
    button.LoadBitmaps(kBlue, kGreen);
    button.SetHoverBitmap(kGreen);
    button.SizeToContent();
    button.move(50, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The button covers x 50 to 89 and y 30 to 69. Starting outside it makes the next move cross
    // its edge; (60, 40) is inside and (150, 90) outside again.
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::mouseMove(&window, QPoint(60, 40));
    // Waits while events are processed, because the enter and leave that follow a pointer move may
    // arrive after mouseMove has returned.
    QTRY_COMPARE(button.HoverFlag(), 1);
    EXPECT_EQ(button.ShownBitmap(), kGreen);
    QTest::mouseMove(&window, QPoint(150, 90));
    QTRY_COMPARE(button.HoverFlag(), 0);
    EXPECT_EQ(button.ShownBitmap(), kBlue);
}

TEST_F(BitmapButton, MagentaPixelsShowTheWindowBehind) {
    CBitmapButtonEx button(&window);
    ASSERT_TRUE(button.LoadBitmaps(kEdged));
    button.SizeToContent();
    button.move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Grabbing the window rather than the button brings the parent's background into the image.
    // The button's corner is at (10, 10), so the offsets below are picture coordinates: 7 is the
    // last magenta column, 8 the first blue one and 23 the last.
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10 + 2, 10 + 8), QColor(0x29, 0x29, 0x29));  // magenta column
    EXPECT_EQ(shot.pixelColor(10 + 7, 10 + 15), QColor(0x29, 0x29, 0x29));
    EXPECT_EQ(shot.pixelColor(10 + 8, 10 + 8), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 23, 10 + 0), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 24, 10 + 8), QColor(0x29, 0x29, 0x29));  // beside it
}

TEST_F(BitmapButton, ClickSendsItsId) {
    CBitmapButtonEx button(&window, 1057);
    button.LoadBitmaps(kBlue);
    button.SizeToContent();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The button is 40 x 40 after SizeToContent, so (5, 5) hits it. The clicked signal carries no
    // id; a receiver reads it from Id(), which returns the constructor's number.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.Id(), 1057);
}

}  // namespace
}  // namespace kestro
