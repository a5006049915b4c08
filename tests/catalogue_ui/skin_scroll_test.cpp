// CSkinScrollBar and CSkinScrollWnd as real widgets with skin picture 495: part geometry,
// the bar beside the list and its state, arrow and track repeat, thumb dragging, and
// putting the list back.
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

constexpr int kVisibleRows = 10;

TEST(SkinScrollBar, PartsFollowRangePageAndPosition) {
    struct Case {
        int length;
        SkinScrollInfo info;
        int arrow;
        int thumb;
        int offset;
    };
    // w = 13: T = length - 26.
    for (const Case& c : {
             Case{126, {0, 99, 10, 0}, 13, 10, 0},    // h = 100 x 10 / 100
             Case{126, {0, 99, 10, 90}, 13, 10, 90},  // at the end
             Case{126, {0, 99, 10, 45}, 13, 10, 45},
             Case{126, {0, 99, 1, 0}, 13, 6, 0},   // raised to 6
             Case{126, {0, 9, 10, 0}, 13, 0, 50},  // nothing to scroll: no thumb, centred
             Case{31, {0, 99, 10, 0}, 13, 0, 0},   // track of 5: no thumb
             Case{32, {0, 99, 10, 0}, 13, 6, 0},   // track of 6: the shortest thumb
             Case{20, {0, 99, 10, 0}, 10, 0, 0},   // arrows share the bar
         }) {
        SCOPED_TRACE(c.length);
        CSkinScrollBar bar(Qt::Vertical);
        bar.SetSkin(LoadBitmapResource(495));
        bar.resize(13, c.length);
        bar.SetScrollInfo(c.info);
        EXPECT_EQ(bar.CellSize(), 13);
        EXPECT_EQ(bar.PartRect(CSkinScrollBar::kFirstArrow), QRect(0, 0, 13, c.arrow));
        EXPECT_EQ(bar.PartRect(CSkinScrollBar::kSecondArrow),
                  QRect(0, c.length - c.arrow, 13, c.arrow));
        EXPECT_EQ(bar.ThumbLength(), c.thumb);
        EXPECT_EQ(bar.ThumbOffset(), c.offset);
        if (c.thumb > 0) {
            EXPECT_EQ(bar.HitTest(QPoint(6, c.arrow + c.offset)), CSkinScrollBar::kThumb);
        }
        EXPECT_EQ(bar.HitTest(QPoint(6, -1)), CSkinScrollBar::kNone);
        EXPECT_EQ(bar.HitTest(QPoint(6, 0)), CSkinScrollBar::kFirstArrow);
        EXPECT_EQ(bar.HitTest(QPoint(6, c.length - 1)), CSkinScrollBar::kSecondArrow);
    }
}

// A parent window with a report list of `rows` rows wrapped by the scroll window.
struct Wrapped {
    explicit Wrapped(int rows) {
        auto* list = new CReportCtrl(&window, 1017);
        list->InsertColumn(0, "Name", Qt::AlignLeft, 150);
        for (int i = 0; i < rows; ++i) {
            list->InsertItem(i, QString("row %1").arg(i), -1, i);
        }
        window.resize(300, 400);
        frameRect = QRect(10, 20, 200, list->header()->height() + kVisibleRows * 20);
        list->setGeometry(frameRect);
        frame = new CSkinScrollWnd;
        frame->Wrap(list, LoadBitmapResource(495), frameRect);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    CReportCtrl* List() const { return frame->List(); }
    CSkinScrollBar* Bar() const { return frame->VerticalBar(); }
    int Position() const { return List()->GetVScrollInfo().position; }
    QPoint Center(int part) const { return Bar()->PartRect(part).center(); }

    QWidget window;
    QRect frameRect;
    CSkinScrollWnd* frame = nullptr;
};

TEST(SkinScrollWnd, TakesTheListsPlaceWithAThirteenPixelBarBesideIt) {
    Wrapped w(50);
    EXPECT_EQ(w.frame->parentWidget(), &w.window);
    EXPECT_EQ(w.frame->geometry(), w.frameRect);
    EXPECT_EQ(w.frame->Id(), 1017);
    EXPECT_EQ(w.List()->parentWidget(), w.frame->Limit());
    EXPECT_EQ(w.frame->Limit()->objectName(), "LIMIT");
    ASSERT_TRUE(w.Bar()->isVisible());
    EXPECT_EQ(w.Bar()->geometry(), QRect(200 - 13, 0, 13, w.frameRect.height()));
    EXPECT_EQ(w.frame->Limit()->geometry(), QRect(0, 0, 200 - 13, w.frameRect.height()));
    EXPECT_FALSE(w.List()->verticalScrollBar()->isVisible());
    EXPECT_TRUE(w.Bar()->isEnabled());
    const SkinScrollInfo info = w.Bar()->GetScrollInfo();
    EXPECT_EQ(std::make_tuple(info.minimum, info.maximum, info.page, info.position),
              std::make_tuple(0, 49, kVisibleRows, 0));
}

TEST(SkinScrollWnd, BarIsHiddenAndDisabledWhileAllRowsFit) {
    for (int rows : {0, 5, kVisibleRows}) {
        SCOPED_TRACE(rows);
        Wrapped w(rows);
        EXPECT_FALSE(w.Bar()->isVisible());
        EXPECT_FALSE(w.Bar()->isEnabled());
        EXPECT_EQ(w.frame->Limit()->width(), 200);
    }
}

TEST(SkinScrollWnd, BarFollowsTheListWhenItScrollsOrGrows) {
    Wrapped w(30);
    w.List()->OnSkinScroll(CReportCtrl::SB_THUMBPOSITION, 12);
    EXPECT_EQ(w.Bar()->GetScrollInfo().position, 12);
    w.List()->InsertItem(30, "more");
    EXPECT_EQ(w.Bar()->GetScrollInfo().maximum, 30);
    w.List()->setFocus();
    QTest::keyClick(w.List(), Qt::Key_End);
    EXPECT_EQ(w.Bar()->GetScrollInfo().position, w.Position());
    EXPECT_EQ(w.Position(), 31 - kVisibleRows);
}

TEST(SkinScrollWnd, HeldArrowRepeatsAfter500ThenEvery100UntilTheEnd) {
    Wrapped w(15);  // last top row 5
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier,
                      w.Center(CSkinScrollBar::kSecondArrow));
    EXPECT_EQ(w.Position(), 1);
    EXPECT_EQ(w.Bar()->RepeatInterval(), CSkinScrollBar::kFirstRepeatMs);
    w.Bar()->OnRepeatTimer();
    EXPECT_EQ(w.Position(), 2);
    EXPECT_EQ(w.Bar()->RepeatInterval(), CSkinScrollBar::kRepeatMs);
    std::vector<int> positions;
    while (w.Bar()->RepeatInterval() != 0 && positions.size() < 20) {
        w.Bar()->OnRepeatTimer();
        positions.push_back(w.Position());
    }
    EXPECT_EQ(positions, (std::vector<int>{3, 4, 5, 5}));
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier,
                        w.Center(CSkinScrollBar::kSecondArrow));
    EXPECT_EQ(w.Bar()->RepeatInterval(), 0);
}

TEST(SkinScrollWnd, PointerOffTheHeldArrowPausesTheRepeat) {
    Wrapped w(40);
    const QPoint arrow = w.Center(CSkinScrollBar::kSecondArrow);
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::mouseMove(w.Bar(), w.Center(CSkinScrollBar::kFirstArrow));
    w.Bar()->OnRepeatTimer();
    w.Bar()->OnRepeatTimer();
    EXPECT_EQ(w.Position(), 1);
    QTest::mouseMove(w.Bar(), arrow);
    w.Bar()->OnRepeatTimer();
    EXPECT_EQ(w.Position(), 2);
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, arrow);
}

TEST(SkinScrollWnd, HeldTrackPagesUntilTheThumbReachesThePointer) {
    Wrapped w(100);
    const QPoint near = w.Bar()->PartRect(CSkinScrollBar::kSecondArrow).topLeft() + QPoint(6, -3);
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, near);
    EXPECT_EQ(w.Position(), kVisibleRows);
    int guard = 0;
    while (w.Bar()->RepeatInterval() != 0 && ++guard < 50) {
        w.Bar()->OnRepeatTimer();
    }
    EXPECT_EQ(w.Bar()->HitTest(near), CSkinScrollBar::kThumb);
    EXPECT_EQ(w.Bar()->GetScrollInfo().position, w.Position());
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, near);
}

TEST(SkinScrollWnd, DraggingTheThumbScrollsContinuouslyAndOnceMoreOnRelease) {
    Wrapped w(100);
    QSignalSpy spy(w.Bar(), &CSkinScrollBar::Scroll);
    const QPoint start = w.Center(CSkinScrollBar::kThumb);
    const int movable = (w.Bar()->height() - 26) - w.Bar()->ThumbLength();
    QTest::mousePress(w.Bar(), Qt::LeftButton, Qt::NoModifier, start);
    struct Step {
        int dy;
        int position;
    };
    for (const Step& s : {Step{movable / 2, 90 * (movable / 2) / movable}, Step{movable, 90},
                          Step{movable + 40, 90}, Step{10, 90 * 10 / movable}}) {
        SCOPED_TRACE(s.dy);
        QTest::mouseMove(w.Bar(), start + QPoint(0, s.dy));
        EXPECT_EQ(w.Bar()->GetScrollInfo().trackPosition, s.position);
        EXPECT_EQ(w.Position(), s.position);
    }
    QTest::mouseRelease(w.Bar(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 10));
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toInt(), CSkinScrollBar::SB_THUMBPOSITION);
    EXPECT_EQ(spy.first().at(0).toInt(), CSkinScrollBar::SB_THUMBTRACK);
    EXPECT_EQ(w.Bar()->GetScrollInfo().trackPosition, -1);
    EXPECT_EQ(w.Bar()->GetScrollInfo().position, 90 * 10 / movable);
    EXPECT_EQ(w.Position(), 90 * 10 / movable);
}

TEST(SkinScrollWnd, BarIsDrawnFromTheSkinCellsOfItsPartsState) {
    Wrapped w(100);
    const QImage skin = LoadBitmapResource(495).toImage();
    ASSERT_EQ(skin.size(), QSize(117, 39));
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
        EXPECT_EQ(image.pixelColor(w.Bar()->PartRect(CSkinScrollBar::kFirstArrow).topLeft() + mid),
                  cell(0, 0, mid));
    }
    const QImage image = shot();
    const QRect thumb = w.Bar()->PartRect(CSkinScrollBar::kThumb);
    const QRect track = w.Bar()->PartRect(CSkinScrollBar::kTrackAfter);
    EXPECT_EQ(image.pixelColor(track.left() + 6, track.bottom() - 1), cell(3, 0, QPoint(6, 12)))
        << "the track cell is tiled from the top of the track";
    EXPECT_EQ(image.pixelColor(thumb.left() + 6, thumb.top()), cell(2, 0, QPoint(6, 0)));
    EXPECT_EQ(image.pixelColor(thumb.left() + 6, thumb.bottom()), cell(2, 0, QPoint(6, 12)));
}

TEST(SkinScrollWnd, UnwrapPutsTheListBackAtItsPlace) {
    Wrapped w(20);
    QPointer<CSkinScrollWnd> frame = w.frame;
    CReportCtrl* list = w.List();
    w.frame->Unwrap();
    EXPECT_EQ(list->parentWidget(), &w.window);
    EXPECT_EQ(list->geometry(), w.frameRect);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(list->GetItemCount(), 20);
}

}  // namespace
}  // namespace kestro
