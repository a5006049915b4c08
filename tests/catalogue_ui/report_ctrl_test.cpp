// CReportCtrl as a real widget: rows and their data, the dark cells, the header's
// alignment, row states, the space key, and scrolling by the skinned bar's position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "controls/bgr_color.h"
#include "controls/report_ctrl.h"

namespace kestro {
namespace {

// This is also the page size the scrolling tests expect: with 50 rows the last top row is 50 - 10
// = 40.
constexpr int kVisibleRows = 10;

// A shown list of `rows` rows ("row N", data 1000 + N) whose body holds exactly
// kVisibleRows rows.
struct ListFixture {
    explicit ListFixture(int rows) {
        list.InsertColumn(0, "Name", Qt::AlignHCenter, 120);
        list.InsertColumn(1, "Len", Qt::AlignHCenter, 60);
        for (int i = 0; i < rows; ++i) {
            // The image cycles through 0, 1, 2, and the data is offset by 1000 so that it cannot
            // be mistaken for the row number.
            list.InsertItem(i, QString("row %1").arg(i), i % 3, 1000 + i);
            list.SetItemText(i, 1, QString("%1").arg(i));
        }
        list.resize(200, list.header()->height() + kVisibleRows * CReportCtrl::kRowHeight);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Asks the view which row lies just under the top edge of the body. This checks what is really
    // displayed, independently of the position the scroll info reports.
    int TopRow() const { return list.indexAt(QPoint(5, 2)).row(); }

    CReportCtrl list;
};

TEST(ReportCtrl, RowsKeepTextImageAndData) {
    ListFixture f(5);
    EXPECT_EQ(f.list.GetItemCount(), 5);
    EXPECT_EQ(f.list.GetColumnCount(), 2);
    struct Case {
        int row;
        const char* title;
        const char* length;
        int image;
        int64_t data;
    };
    // Row 4 has image 4 % 3 = 1. Row 9 does not exist in a list of five: reading it gives empty
    // text, image -1 and data 0.
    for (const Case& c :
         {Case{0, "row 0", "0", 0, 1000}, Case{4, "row 4", "4", 1, 1004}, Case{9, "", "", -1, 0}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(f.list.GetItemText(c.row, 0), c.title);
        EXPECT_EQ(f.list.GetItemText(c.row, 1), c.length);
        EXPECT_EQ(f.list.GetItemImage(c.row), c.image);
        EXPECT_EQ(f.list.GetItemData(c.row), c.data);
    }
    EXPECT_TRUE(f.list.SetItemData(2, -7));
    EXPECT_EQ(f.list.GetItemData(2), -7);
    EXPECT_TRUE(f.list.DeleteItem(0));
    // Rows below a deleted one move up, so the old row 1 now answers as row 0.
    EXPECT_EQ(f.list.GetItemText(0, 0), "row 1");
    f.list.DeleteAllItems();
    EXPECT_EQ(f.list.GetItemCount(), 0);
}

TEST(ReportCtrl, CellsAreWhiteOnDarkOverTheBody) {
    ListFixture f(3);
    // The viewport leaves out the header, so y = 0 is the top of row 0 and row n starts at n *
    // kRowHeight.
    const QImage shot = f.list.viewport()->grab().toImage();
    // Right end of row 1's second cell holds no text; below the rows is the body.
    const int y = CReportCtrl::kRowHeight + CReportCtrl::kRowHeight / 2;
    // The columns end at 120 + 60 = 180, so x = 175 is still inside the second cell.
    EXPECT_EQ(shot.pixelColor(175, y), ColorFromBgr(CReportCtrl::kCellBackBgr));
    EXPECT_EQ(shot.pixelColor(100, 8 * CReportCtrl::kRowHeight),
              ColorFromBgr(CReportCtrl::kDefaultBackgroundBgr));
    bool white = false;
    // Glyph shapes depend on the font, so a single light pixel anywhere in the name cell of row 1
    // is enough.
    for (int x = 30; x < 120 && !white; ++x) {
        for (int yy = CReportCtrl::kRowHeight; yy < 2 * CReportCtrl::kRowHeight; ++yy) {
            white = white || shot.pixelColor(x, yy).lightness() > 200;
        }
    }
    EXPECT_TRUE(white) << "row text is drawn in white";
}

// Leftmost and rightmost header pixel of the text (light grey, antialiased) in a range.
std::pair<int, int> TextSpan(const QImage& shot, int left, int right) {
    // Both ends stay -1 when no pixel is light enough, which the caller must rule out before it
    // uses the span.
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            // The header's fill and line colours have to stay at or below this lightness, or they
            // would be counted as text.
            if (shot.pixelColor(x, y).lightness() > 0x60) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
        }
    }
    return {first, last};
}

TEST(ReportCtrl, HeaderTitleIsLeftAlignedUnlessRightAligned) {
    struct Case {
        Qt::Alignment format;
        bool atRight;
    };
    for (const Case& c :
         {Case{Qt::AlignLeft, false}, Case{Qt::AlignHCenter, false}, Case{Qt::AlignRight, true}}) {
        SCOPED_TRACE(int(c.format));
        CReportCtrl list;
        list.InsertColumn(0, "Ab", c.format, 200);
        list.resize(220, 100);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const QImage shot = list.header()->viewport()->grab().toImage();
        const auto [first, last] = TextSpan(shot, 0, 200);
        ASSERT_GE(first, 0);
        // The column is 200 wide and the title two letters, so the limits of 150 and 50 leave room
        // for different fonts while still telling the two sides apart. A centred column is
        // expected to have its title at the left.
        if (c.atRight) {
            EXPECT_GT(first, 150);
        } else {
            EXPECT_LT(last, 50);
        }
        // x = 100 is clear of the title in both alignments, so it shows the bare fill; x = 0 is
        // the dividing line.
        EXPECT_EQ(shot.pixelColor(100, shot.height() / 2), ColorFromBgr(CHeaderCtrlEx::kFillBgr));
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), ColorFromBgr(CHeaderCtrlEx::kLineBgr));
    }
}

TEST(ReportCtrl, RowStatesAndApplyToRows) {
    ListFixture f(6);
    f.list.SetItemStates(1, CReportCtrl::RC_ITEM_SELECTED);
    f.list.SetItemStates(3, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_FOCUSED);
    struct Case {
        int row;
        int states;
    };
    // The states come back as one flag from each pair, so a row that was never touched still
    // reports unselected, unchecked and unfocused, not zero.
    for (const Case& c : {Case{0, CReportCtrl::RC_ITEM_UNSELECTED | CReportCtrl::RC_ITEM_UNCHECKED |
                                      CReportCtrl::RC_ITEM_UNFOCUSED},
                          Case{1, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_UNCHECKED |
                                      CReportCtrl::RC_ITEM_UNFOCUSED},
                          Case{3, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_UNCHECKED |
                                      CReportCtrl::RC_ITEM_FOCUSED}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(f.list.GetItemStates(c.row), c.states);
    }
    EXPECT_EQ(f.list.GetFirstSelectedItem(), 1);
    EXPECT_EQ(f.list.GetSelectedItems(), (QVector<int>{1, 3}));
    // The first argument picks the rows by their present state and the second is what they are
    // given. Rows 1 and 3 are selected, hence 2; RC_ITEM_ALL then picks all six.
    EXPECT_EQ(
        f.list.SetAllItemStates(CReportCtrl::RC_ITEM_SELECTED, CReportCtrl::RC_ITEM_UNSELECTED), 2);
    EXPECT_EQ(f.list.GetFirstSelectedItem(), -1);
    EXPECT_EQ(f.list.SetAllItemStates(CReportCtrl::RC_ITEM_ALL, CReportCtrl::RC_ITEM_SELECTED), 6);
    EXPECT_EQ(f.list.GetSelectedItems().size(), 6);
}

TEST(ReportCtrl, SpaceAfterAClickChangesNothing) {
    ListFixture f(6);
    const QRect row2 = f.list.visualRect(f.list.model()->index(2, 0));
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
    ASSERT_EQ(f.list.GetSelectedItems(), (QVector<int>{2}));
    // A Qt item view normally lets Space act on the current row, and with Ctrl it can toggle the
    // selection. Both forms are tried on the row that the click made current.
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::keyClick(&f.list, Qt::Key_Space, mods);
        EXPECT_EQ(f.list.GetSelectedItems(), (QVector<int>{2}));
        EXPECT_EQ(f.list.GetItemStates(2) & CReportCtrl::RC_ITEM_FOCUSED,
                  CReportCtrl::RC_ITEM_FOCUSED);
    }
}

TEST(ReportCtrl, SkinScrollPositionBecomesTheTopRow) {
    ListFixture f(50);
    // The maximum is the index of the last row, 49, not the last top row, which is 49 - 10 + 1 =
    // 40.
    EXPECT_EQ(f.list.GetVScrollInfo(), (ReportScrollInfo{0, 49, kVisibleRows, 0}));
    struct Case {
        int code;
        int position;
        int top;
    };
    // The cases run on from each other. Codes 4 and 5 take the position given, and 45 and 100 are
    // cut to the last top row, 40. Code 1 arrives with the list at 40 and must not take its
    // position 3.
    for (const Case& c : {Case{5, 7, 7}, Case{4, 40, 40}, Case{5, 0, 0}, Case{5, 45, 40},
                          Case{4, 100, 40}, Case{1, 3, 40}, Case{4, 12, 12}}) {
        SCOPED_TRACE(c.position);
        f.list.OnSkinScroll(c.code, c.position);
        EXPECT_EQ(f.TopRow(), c.top);
        EXPECT_EQ(f.list.GetVScrollInfo().position, c.top);
    }
}

TEST(ReportCtrl, ZeroPageScrollsWithoutDividingByZero) {
    CReportCtrl list;
    list.InsertColumn(0, "Name", Qt::AlignLeft, 100);
    for (int i = 0; i < 5; ++i) {
        list.InsertItem(i, "x");
    }
    // Half a row of body holds no whole row, which makes the page 0.
    list.resize(120, list.header()->height() + CReportCtrl::kRowHeight / 2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.GetVScrollInfo().page, 0);
    list.OnSkinScroll(CReportCtrl::SB_THUMBTRACK, 3);
    // Five rows have a last index of 4, which bounds the position whatever the page.
    EXPECT_LE(list.GetVScrollInfo().position, 4);
}

TEST(ReportCtrl, NeverScrollsSideways) {
    ListFixture f(5);
    // The columns need 180 pixels and the list now has 80, so there is something to scroll
    // sideways to. Both ways are tried: setting the bar directly and asking for a cell of the
    // second column.
    f.list.resize(80, f.list.height());
    f.list.horizontalScrollBar()->setValue(40);
    EXPECT_EQ(f.list.horizontalScrollBar()->value(), 0);
    f.list.scrollTo(f.list.model()->index(0, 1));
    EXPECT_EQ(f.list.horizontalScrollBar()->value(), 0);
}

TEST(ReportCtrl, LineAndPageCodesScrollByRowsAndPages) {
    ListFixture f(50);
    struct Case {
        int code;
        int top;
    };
    // Each case starts from the top row the last one left: a row down to 1, a page of 10 down to
    // 11, a row up to 10, a page up to 0, and a row up at the top stays at 0.
    for (const Case& c : {Case{1, 1}, Case{3, 11}, Case{0, 10}, Case{2, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.code);
        f.list.ScrollByCode(c.code);
        EXPECT_EQ(f.list.GetVScrollInfo().position, c.top);
    }
}

}  // namespace
}  // namespace kestro
