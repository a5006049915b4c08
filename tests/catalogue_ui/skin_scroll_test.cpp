// CSkinScrollBar as a real widget with skin picture 495: part geometry, the bar set on a
// report list (beside its rows, one scroll state with it), arrow and track repeat, thumb
// dragging, and painting from the skin's cells.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/bitmap_resource.h"
#include "controls/report_ctrl.h"
#include "controls/skin_scroll.h"

namespace kestro {
namespace {

// The wrapped list is sized to hold this many rows, so its last top row is the row count less 10.
constexpr int kVisibleRows = 10;

// A scroll bar's state: range, page and value (the top row of a list).
struct Slider {
    int minimum;
    int maximum;  // the last top row: rows - page
    int page;
    int value;
};

// The thumb takes the page's share of the track: T x page / (range + page), raised to 6 if shorter
// and dropped if the track itself is under 6. Its offset is (T - thumb) x value / range: with T =
// 100, thumb 10 and value 45 of 90 it is 45. At length 32, T = 6 and 6 x 10 / 100 = 0 is raised to
// 6, which fills the track.
TEST(SkinScrollBar, PartsFollowRangePageAndPosition) {
    struct Case {
        int length;
        Slider slider;
        int arrow;
        int thumb;
        int offset;
    };
    // w = 13: T = length - 26. 100 rows of which 10 fit: range 0..90, page 10.
    for (const Case& c : {
             Case{126, {0, 90, 10, 0}, 13, 10, 0},    // h = 100 x 10 / 100
             Case{126, {0, 90, 10, 90}, 13, 10, 90},  // at the end
             Case{126, {0, 90, 10, 45}, 13, 10, 45},
             Case{126, {0, 99, 1, 0}, 13, 6, 0},   // raised to 6
             Case{126, {0, 0, 10, 0}, 13, 0, 50},  // nothing to scroll: no thumb, centred
             Case{31, {0, 90, 10, 0}, 13, 0, 0},   // track of 5: no thumb
             Case{32, {0, 90, 10, 0}, 13, 6, 0},   // track of 6: the shortest thumb
             Case{20, {0, 90, 10, 0}, 10, 0, 0},   // arrows share the bar
         }) {
        SCOPED_TRACE(c.length);
        CSkinScrollBar bar(Qt::Vertical);
        bar.SetSkin(LoadBitmapResource(495));
        bar.resize(13, c.length);
        bar.setRange(c.slider.minimum, c.slider.maximum);
        bar.setPageStep(c.slider.page);
        // The value is set after the range, because QAbstractSlider cuts a value to the range in
        // force at that moment.
        bar.setValue(c.slider.value);
        EXPECT_EQ(bar.CellSize(), 13);
        EXPECT_EQ(bar.PartRect(CSkinScrollBar::kFirstArrow), QRect(0, 0, 13, c.arrow));
        EXPECT_EQ(bar.PartRect(CSkinScrollBar::kSecondArrow),
                  QRect(0, c.length - c.arrow, 13, c.arrow));
        EXPECT_EQ(bar.ThumbLength(), c.thumb);
        EXPECT_EQ(bar.ThumbOffset(), c.offset);
        if (c.thumb > 0) {
            // The first pixel of the thumb lies right after the first arrow plus the offset.
            // Without a thumb there is no such point to test.
            EXPECT_EQ(bar.HitTest(QPoint(6, c.arrow + c.offset)), CSkinScrollBar::kThumb);
        }
        EXPECT_EQ(bar.HitTest(QPoint(6, -1)), CSkinScrollBar::kNone);
        EXPECT_EQ(bar.HitTest(QPoint(6, 0)), CSkinScrollBar::kFirstArrow);
        EXPECT_EQ(bar.HitTest(QPoint(6, c.length - 1)), CSkinScrollBar::kSecondArrow);
    }
}

// A parent window with a report list of `rows` rows that has the skin bar.
struct Wrapped {
    explicit Wrapped(int rows) {
        // The window owns the list and the list owns the bar, so the plain pointers below are not
        // deleted here.
        list = new CReportCtrl(&window, 1017);
        list->InsertColumn(0, "Name", Qt::AlignLeft, 150);
        for (int i = 0; i < rows; ++i) {
            list->InsertItem(i, QString("row %1").arg(i), -1, i);
        }
        window.resize(300, 400);
        // The 20 is the height of a row. If the control's rows had another height, the page would
        // no longer be kVisibleRows and the numbers in these tests would not hold.
        listRect = QRect(10, 20, 200, list->header()->height() + kVisibleRows * 20);
        list->setGeometry(listRect);
        bar = CSkinScrollBar::Install(list, LoadBitmapResource(495));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets pending layout finish, so that the bar's range and visibility are settled before a
        // test reads them.
        QCoreApplication::processEvents();
    }
    CReportCtrl* List() const { return list; }
    CSkinScrollBar* Bar() const { return bar; }
    // Read from the list and not from the bar, so comparing it with the bar's value checks that
    // the two agree.
    int Position() const { return List()->GetVScrollInfo().position; }
    QPoint Center(int part) const { return Bar()->PartRect(part).center(); }
    std::tuple<int, int, int, int> State() const {
        return {bar->minimum(), bar->maximum(), bar->pageStep(), bar->value()};
    }

    QWidget window;
    QRect listRect;
    CReportCtrl* list = nullptr;
    CSkinScrollBar* bar = nullptr;
};

TEST(SkinScrollBarOnAList, IsTheListsBarThirteenPixelsWideBesideItsRows) {
    Wrapped w(50);
    EXPECT_EQ(w.List()->verticalScrollBar(), w.Bar());
    EXPECT_EQ(w.List()->parentWidget(), &w.window);
    EXPECT_EQ(w.List()->geometry(), w.listRect);
    ASSERT_TRUE(w.Bar()->isVisible());
    // In the list's own coordinates the bar takes the last 13 of 200 pixels over the full height,
    // header included, which leaves 187 for the rows.
    EXPECT_EQ(QRect(w.Bar()->mapTo(w.List(), QPoint(0, 0)), w.Bar()->size()),
              QRect(200 - 13, 0, 13, w.listRect.height()));
    EXPECT_EQ(w.List()->viewport()->width(), 200 - 13);
    EXPECT_FALSE(w.List()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(w.Bar()->isEnabled());
    // 50 rows, 10 of them shown: the top row goes from 0 to 40.
    EXPECT_EQ(w.State(), std::make_tuple(0, 40, kVisibleRows, 0));
    const ReportScrollInfo list = w.List()->GetVScrollInfo();
    // The two maximums count different things: the list gives the index of its last row, 49, the
    // bar the last top row, 40.
    EXPECT_EQ(std::make_tuple(list.maximum, list.page), std::make_tuple(49, kVisibleRows));
}

TEST(SkinScrollBarOnAList, BarIsHiddenAndDisabledWhileAllRowsFit) {
    // Ten rows are the limit case: they fill the body exactly, the last top row is 0, and the rows
    // get the full 200 pixels.
    for (int rows : {0, 5, kVisibleRows}) {
        SCOPED_TRACE(rows);
        Wrapped w(rows);
        EXPECT_FALSE(w.Bar()->isVisible());
        EXPECT_FALSE(w.Bar()->isEnabled());
        EXPECT_EQ(w.List()->viewport()->width(), 200);
    }
}

TEST(SkinScrollBarOnAList, BarFollowsTheListWhenItScrollsOrGrows) {
    Wrapped w(30);
    w.List()->OnSkinScroll(CReportCtrl::SB_THUMBPOSITION, 12);
    EXPECT_EQ(w.Bar()->value(), 12);
    w.List()->InsertItem(30, "more");
    // The view may put off its layout after an insert, so the new range is read once events have
    // run.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Bar()->maximum(), 31 - kVisibleRows);
    w.List()->setFocus();
    QTest::keyClick(w.List(), Qt::Key_End);
    EXPECT_EQ(w.Bar()->value(), w.Position());
    EXPECT_EQ(w.Position(), 31 - kVisibleRows);
}

TEST(SkinScrollBarOnAList, HeldArrowRepeatsAfter500ThenEvery100UntilTheEnd) {
    Wrapped w(15);  // last top row 5
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier,
                      w.Center(CSkinScrollBar::kSecondArrow));
    EXPECT_EQ(w.Position(), 1);
    EXPECT_EQ(w.Bar()->RepeatInterval(), CSkinScrollBar::kFirstRepeatMs);
    // The timer handler is called directly, so the test checks the intervals without waiting for
    // them.
    w.Bar()->OnRepeatTimer();
    EXPECT_EQ(w.Position(), 2);
    EXPECT_EQ(w.Bar()->RepeatInterval(), CSkinScrollBar::kRepeatMs);
    std::vector<int> positions;
    // The size limit ends the loop if the repeat never stops by itself.
    while (w.Bar()->RepeatInterval() != 0 && positions.size() < 20) {
        w.Bar()->OnRepeatTimer();
        positions.push_back(w.Position());
    }
    // The step that reaches row 5 does not end the repeat. The next one finds that nothing moved
    // and stops the timer, which is why 5 appears twice.
    EXPECT_EQ(positions, (std::vector<int>{3, 4, 5, 5}));
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier,
                        w.Center(CSkinScrollBar::kSecondArrow));
    EXPECT_EQ(w.Bar()->RepeatInterval(), 0);
}

TEST(SkinScrollBarOnAList, PointerOffTheHeldArrowPausesTheRepeat) {
    Wrapped w(40);
    const QPoint arrow = w.Center(CSkinScrollBar::kSecondArrow);
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::mouseMove(w.Bar(), w.Center(CSkinScrollBar::kFirstArrow));
    w.Bar()->OnRepeatTimer();
    w.Bar()->OnRepeatTimer();
    // The 1 comes from the press itself; the two repeats with the pointer elsewhere add nothing.
    // The button stays down throughout, so moving back onto the arrow lets the next repeat scroll
    // again.
    EXPECT_EQ(w.Position(), 1);
    QTest::mouseMove(w.Bar(), arrow);
    w.Bar()->OnRepeatTimer();
    EXPECT_EQ(w.Position(), 2);
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, arrow);
}

TEST(SkinScrollBarOnAList, HeldTrackPagesUntilTheThumbReachesThePointer) {
    Wrapped w(100);
    // Three pixels above the lower arrow, this point is on the track far below the thumb, which
    // starts at the top.
    const QPoint near = w.Bar()->PartRect(CSkinScrollBar::kSecondArrow).topLeft() + QPoint(6, -3);
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, near);
    EXPECT_EQ(w.Position(), kVisibleRows);
    int guard = 0;
    while (w.Bar()->RepeatInterval() != 0 && ++guard < 50) {
        w.Bar()->OnRepeatTimer();
    }
    // Paging stops once the thumb lies under the pointer, so it does not run past it to the end.
    EXPECT_EQ(w.Bar()->HitTest(near), CSkinScrollBar::kThumb);
    EXPECT_EQ(w.Bar()->value(), w.Position());
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, near);
}

TEST(SkinScrollBarOnAList, DraggingTheThumbScrollsContinuouslyAndOnceMoreOnRelease) {
    Wrapped w(100);
    QSignalSpy moved(w.Bar(), &QAbstractSlider::sliderMoved);
    QSignalSpy released(w.Bar(), &QAbstractSlider::sliderReleased);
    const QPoint start = w.Center(CSkinScrollBar::kThumb);
    // This is how far the thumb can travel: the bar less two arrows of 13, less the thumb. That
    // distance maps onto top rows 0 to 90, rounded down, so with 180 pixels of travel a drag of 10
    // would give 90 x 10 / 180 = 5.
    const int movable = (w.Bar()->height() - 26) - w.Bar()->ThumbLength();
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, start);
    struct Step {
        int dy;
        int position;
    };
    // Each distance is measured from the point of the press and not from the previous step, so the
    // drag can come back to 10. A drag past the end stays at 90.
    for (const Step& s : {Step{movable / 2, 90 * (movable / 2) / movable}, Step{movable, 90},
                          Step{movable + 40, 90}, Step{10, 90 * 10 / movable}}) {
        SCOPED_TRACE(s.dy);
        QTest::mouseMove(w.Bar(), start + QPoint(0, s.dy));
        EXPECT_TRUE(w.Bar()->isSliderDown());
        EXPECT_EQ(w.Bar()->sliderPosition(), s.position);
        // The list follows while the button is still down, not just on release.
        EXPECT_EQ(w.Position(), s.position);
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_EQ(moved.last().at(0).toInt(), s.position);
    }
    EXPECT_EQ(released.size(), 0);
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 10));
    EXPECT_EQ(released.size(), 1);
    // The first signal already belongs to the first move, so the press alone reported no position.
    EXPECT_EQ(moved.first().at(0).toInt(), 90 * (movable / 2) / movable);
    EXPECT_FALSE(w.Bar()->isSliderDown());
    EXPECT_EQ(w.Bar()->value(), 90 * 10 / movable);
    EXPECT_EQ(w.Position(), 90 * 10 / movable);
}

TEST(SkinScrollBarOnAList, BarIsDrawnFromTheSkinCellsOfItsPartsState) {
    Wrapped w(100);
    const QImage skin = LoadBitmapResource(495).toImage();
    ASSERT_EQ(skin.size(), QSize(117, 39));
    // The picture is 9 columns by 3 rows of 13-pixel cells. The column chooses the part (0 and 1
    // the arrows, 2 the thumb, 3 the track) and the row its state.
    auto cell = [&](int column, int row, QPoint at) {
        return skin.pixelColor(column * 13 + at.x(), row * 13 + at.y());
    };
    auto shot = [&] { return w.Bar()->grab().toImage(); };
    const QPoint mid(6, 6);
    const QRect down = w.Bar()->PartRect(CSkinScrollBar::kSecondArrow);
    struct Case {
        const char* state;
        std::function<void()> act;
        int downRow;
    };
    // The cases run in order, each acting on the state left by the one before. After the release
    // the arrow is expected in its normal cell, though the pointer is still over it.
    const std::vector<Case> cases = {
        {"normal", [] {}, 0},
        {"hot", [&] { QTest::mouseMove(w.Bar(), down.center()); }, 1},
        {"pressed",
         [&] { QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, down.center()); }, 2},
        {"released",
         [&] { QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, down.center()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.act();
        const QImage image = shot();
        EXPECT_EQ(image.pixelColor(down.topLeft() + mid), cell(1, c.downRow, mid));
        // The other arrow must keep its normal cell while this one changes.
        EXPECT_EQ(image.pixelColor(w.Bar()->PartRect(CSkinScrollBar::kFirstArrow).topLeft() + mid),
                  cell(0, 0, mid));
    }
    const QImage image = shot();
    const QRect thumb = w.Bar()->PartRect(CSkinScrollBar::kThumb);
    const QRect track = w.Bar()->PartRect(CSkinScrollBar::kTrackAfter);
    // The cell row expected here follows from the track's length, so another list or header height
    // would put this pixel on a different row of the tile.
    EXPECT_EQ(image.pixelColor(track.left() + 6, track.bottom() - 1), cell(3, 0, QPoint(6, 12)))
        << "the track cell is tiled from the top of the track";
    // The top and bottom pixels of the thumb come from the first and last rows of its cell,
    // whatever length the thumb has.
    EXPECT_EQ(image.pixelColor(thumb.left() + 6, thumb.top()), cell(2, 0, QPoint(6, 0)));
    EXPECT_EQ(image.pixelColor(thumb.left() + 6, thumb.bottom()), cell(2, 0, QPoint(6, 12)));
}

TEST(SkinScrollBarOnAList, GoesWithTheList) {
    Wrapped w(20);
    QPointer<CSkinScrollBar> bar = w.Bar();
    EXPECT_TRUE(w.List()->isAncestorOf(bar));
    // Deleting a child takes it out of its parent, so the window does not delete the list again.
    // Both pointers in the fixture dangle from here on; the QPointer turns null by itself and can
    // still be asked.
    delete w.list;
    EXPECT_TRUE(bar.isNull());
}

}  // namespace
}  // namespace kestro
