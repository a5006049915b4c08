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

class BitmapButton : public testing::Test {
  protected:
    void SetUp() override {
        pictures.Add(10, {40, 40}, Qt::blue);
        pictures.Add(11, {40, 40}, Qt::green);
        pictures.Add(12, {40, 40}, Qt::yellow);
        pictures.Add(13, {40, 40}, Qt::gray);
        pictures.Add(14, {40, 40}, Qt::cyan);
        pictures.Add(20, {24, 16}, Qt::blue, 8);  // left third magenta
        window.resize(200, 100);
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x29, 0x29, 0x29));
        window.setPalette(palette);
    }

    PictureFolder pictures;
    QWidget window;
};

TEST_F(BitmapButton, PictureFollowsTheStateAndHoverWins) {
    const struct {
        const char* name;
        int pressed, focused, disabled, hover;  // loaded pictures (0 none)
        bool down, enabled, hovering;
        int shown;
    } cases[] = {
        {"normal", 11, 0, 13, 14, false, true, false, 10},
        {"pressed", 11, 0, 13, 14, true, true, false, 11},
        {"pressed without picture", 0, 0, 13, 14, true, true, false, 10},
        {"disabled", 11, 0, 13, 14, false, false, false, 13},
        {"disabled without picture", 11, 0, 0, 14, false, false, false, 10},
        {"hover", 11, 0, 13, 14, false, true, true, 14},
        {"hover while pressed", 11, 0, 13, 14, true, true, true, 14},
        {"hover without picture", 11, 0, 13, 0, false, true, true, 10},
        {"hover equal to pressed looks pressed", 11, 0, 0, 11, false, true, true, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmapButtonEx button(&window);
        ASSERT_TRUE(button.LoadBitmaps(10, c.pressed, c.focused, c.disabled));
        button.SetHoverBitmap(c.hover);
        button.setDown(c.down);
        button.setEnabled(c.enabled);
        if (c.hovering) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&button, &enter);
        }
        EXPECT_EQ(button.HoverFlag(), c.hovering ? 1 : 0);
        EXPECT_EQ(button.ShownBitmap(), c.shown);
    }
}

TEST_F(BitmapButton, LoadingReportsMissingPicturesAndReplacesAllFour) {
    CBitmapButtonEx button(&window);
    EXPECT_FALSE(button.LoadBitmaps(99, 11));  // no normal picture
    EXPECT_EQ(button.ShownBitmap(), 0);
    EXPECT_FALSE(button.LoadBitmaps(10, 11, 98));  // an optional one is missing
    EXPECT_EQ(button.ShownBitmap(), 10);
    EXPECT_TRUE(button.LoadBitmaps(10, 11, 0, 13));
    EXPECT_TRUE(button.LoadBitmaps(12));  // the old pressed and disabled pictures go
    button.setDown(true);
    button.setEnabled(false);
    EXPECT_EQ(button.ShownBitmap(), 12);
    EXPECT_EQ(button.PressedBitmap(), 0);
}

TEST_F(BitmapButton, HoverNumberZeroKeepsTheLoadedHoverPicture) {
    CBitmapButtonEx button(&window);
    button.LoadBitmaps(10, 11);
    button.SetHoverBitmap(14);
    button.SetHoverBitmap(0);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.HoverBitmap(), 0);
    EXPECT_EQ(button.ShownBitmap(), 14);
}

TEST_F(BitmapButton, SizeToContentTakesTheNormalPictureSize) {
    CBitmapButtonEx button(&window);
    button.setGeometry(30, 20, 5, 5);
    button.LoadBitmaps(20, 11);
    button.SizeToContent();
    EXPECT_EQ(button.geometry(), QRect(30, 20, 24, 16));
}

TEST_F(BitmapButton, PointerOverTheButtonShowsTheHoverPictureUntilItLeaves) {
    CBitmapButtonEx button(&window);
    button.LoadBitmaps(10, 11);
    button.SetHoverBitmap(11);
    button.SizeToContent();
    button.move(50, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::mouseMove(&window, QPoint(60, 40));
    QTRY_COMPARE(button.HoverFlag(), 1);
    EXPECT_EQ(button.ShownBitmap(), 11);
    QTest::mouseMove(&window, QPoint(150, 90));
    QTRY_COMPARE(button.HoverFlag(), 0);
    EXPECT_EQ(button.ShownBitmap(), 10);
}

TEST_F(BitmapButton, MagentaPixelsShowTheWindowBehind) {
    CBitmapButtonEx button(&window);
    ASSERT_TRUE(button.LoadBitmaps(20));
    button.SizeToContent();
    button.move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10 + 2, 10 + 8), QColor(0x29, 0x29, 0x29));  // magenta column
    EXPECT_EQ(shot.pixelColor(10 + 7, 10 + 15), QColor(0x29, 0x29, 0x29));
    EXPECT_EQ(shot.pixelColor(10 + 8, 10 + 8), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 23, 10 + 0), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 24, 10 + 8), QColor(0x29, 0x29, 0x29));  // beside it
}

TEST_F(BitmapButton, ClickSendsItsId) {
    CBitmapButtonEx button(&window, 1057);
    button.LoadBitmaps(10);
    button.SizeToContent();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.Id(), 1057);
}

}  // namespace
}  // namespace kestro
