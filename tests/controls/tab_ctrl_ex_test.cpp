/*
 * Checks CTabCtrlEx: which picture a tab shows, how a selection is announced or refused, and where
 * row, tabs and page are painted. The fixture shows a control with two tabs and two solid
 * pictures, so a pixel's colour tells which picture was drawn. A click raises SelChanging, which
 * may cancel, and then SelChanged; SetCurSel raises no SelChanged.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "controls/tab_ctrl_ex.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

QPixmap Solid(QColor color) {
    QPixmap pixmap(100, 20);
    pixmap.fill(color);
    return pixmap;
}

class TabControl : public testing::Test {
  protected:
    void SetUp() override {
        tab.resize(240, 200);
        // List index 0 is red and 1 is green; the pixel checks rely on this order.
        tab.SetImageList({Solid(Qt::red), Solid(Qt::green)});
        tab.InsertItem(0, QString(), 0);
        tab.InsertItem(1, QString(), 1);
        tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    }
    // Renders the control anew on each call, so it shows the state at that moment.
    QColor At(int x, int y) { return tab.grab().toImage().pixelColor(x, y); }

    CTabCtrlEx tab;
};

TEST_F(TabControl, PictureFollowsTheSelectionNotTheTab) {
    EXPECT_EQ(tab.GetCurSel(), 0);
    EXPECT_EQ(tab.PictureShownOn(0), 0);
    EXPECT_EQ(tab.PictureShownOn(1), 1);
    // Taken before the click and used again for the pixel check after it, so the tab must keep its
    // place when selected.
    const QRect second = tab.GetItemRect(1);
    QSignalSpy changing(&tab, &CTabCtrlEx::SelChanging);
    QSignalSpy changed(&tab, &CTabCtrlEx::SelChanged);
    QTest::mouseClick(&tab, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(tab.GetCurSel(), 1);
    ASSERT_EQ(changing.count(), 1);
    // SelChanging carries the index being left, SelChanged the one now selected.
    EXPECT_EQ(changing[0][0].toInt(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);

    // The pictures have swapped although the items were not touched: the selected tab shows
    // picture 0 and the other picture 1.
    EXPECT_EQ(tab.PictureShownOn(0), 1);
    EXPECT_EQ(tab.PictureShownOn(1), 0);
    const QRect first = tab.GetItemRect(0);
    EXPECT_EQ(At(first.left() + 5, first.top() + 15), QColor(Qt::green));  // picture 1
    EXPECT_EQ(At(second.left() + 5, second.top() + 15), QColor(Qt::red));  // picture 0
}

TEST_F(TabControl, SelectionCanBeRefusedAndClicksOnTheSelectedTabChangeNothing) {
    QSignalSpy changed(&tab, &CTabCtrlEx::SelChanged);
    // Stays connected for the whole test and refuses every change it is asked about.
    QObject::connect(&tab, &CTabCtrlEx::SelChanging, [](int, bool* cancel) { *cancel = true; });
    QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.GetItemRect(1).center());
    QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.GetItemRect(0).center());
    EXPECT_EQ(tab.GetCurSel(), 0);
    EXPECT_EQ(changed.count(), 0);
    // Returns the previous selection, 0, and succeeds although the refusing handler is still
    // connected.
    EXPECT_EQ(tab.SetCurSel(1), 0);  // programmatic selection: no notification
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tab.PictureShownOn(1), 0);
}

TEST_F(TabControl, PaintsRowPageAndTabs) {
    // Without pictures the samples hit the plain tab colours instead of red or green.
    tab.SetImageList({});
    // Tab 0 is selected, so it shares the page's colour 0x31 while tab 1 has 0x24. The points sit
    // on both sides of the borders, such as x 198 and 199 or y 38 and 39, so a shift of one pixel
    // fails.
    const struct {
        int x, y;
        QColor color;
    } samples[] = {
        {230, 10, QColor(0x12, 0x12, 0x12)},  // tab row right of the tabs
        {120, 1, QColor(0x12, 0x12, 0x12)},   // above the tabs
        {0, 20, QColor(0x31, 0x31, 0x31)},    // tab 0 widened two pixels to the left
        {50, 20, QColor(0x31, 0x31, 0x31)},   // selected tab
        {150, 20, QColor(0x24, 0x24, 0x24)},  // other tab
        {198, 20, QColor(0x24, 0x24, 0x24)},  // widened one pixel to the right
        {199, 20, QColor(0x12, 0x12, 0x12)},
        {10, 39, QColor(0x31, 0x31, 0x31)},  // page area starts one pixel above the row's end
        {230, 39, QColor(0x31, 0x31, 0x31)},
        {230, 38, QColor(0x12, 0x12, 0x12)},
        {120, 199, QColor(0x31, 0x31, 0x31)},
    };
    const QImage shot = tab.grab().toImage();
    for (const auto& s : samples) {
        EXPECT_EQ(shot.pixelColor(s.x, s.y), s.color) << s.x << "," << s.y;
    }
    // The rectangle spans x 100 to 197, so the painted column 198 is not part of it.
    EXPECT_EQ(tab.GetItemRect(1), QRect(100, 2, 98, 38));
}

TEST_F(TabControl, TabsWithoutImagesShowNoPicture) {
    CTabCtrlEx plain;
    plain.SetImageList({Solid(Qt::red), Solid(Qt::green)});
    plain.InsertItem(0, QStringLiteral("A"));
    plain.InsertItem(1, QStringLiteral("B"), 1);
    EXPECT_EQ(plain.PictureShownOn(0), -1);
    EXPECT_EQ(plain.PictureShownOn(1), 1);
    // Tab 1 was inserted with image 1, but once the list is empty it reports -1, just like a tab
    // inserted without an image.
    plain.SetImageList({});
    EXPECT_EQ(plain.PictureShownOn(1), -1);
}

}  // namespace
}  // namespace kestro
