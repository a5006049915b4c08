/*
 * Checks how CMySliderCtrl turns mouse input into positions and HScroll notifications, and how it
 * paints itself. The fixture shows a slider with the range 0 to 1000, records the HScroll signals
 * in order and computes on its own which position a pointer should give. Code 5 comes with a new
 * position and code 4 closes the action on release, while a press and release that change nothing
 * stay silent, as do changes made by the program.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <utility>
#include <vector>

#include "controls/my_slider_ctrl.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

using Notes = std::vector<std::pair<int, int>>;  // (code, position)

class Slider : public testing::Test {
  protected:
    void SetUp() override {
        slider.resize(520, 16);
        slider.SetRange(0, 1000);
        // The lambda runs directly inside the emit, so notes is already complete when a QTest
        // mouse call or a setter returns.
        QObject::connect(&slider, &CMySliderCtrl::HScroll,
                         [this](int code, int pos) { notes.emplace_back(code, pos); });
        slider.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
        // Read once, after the slider has its size; a test that resizes the slider would have to
        // read it again before using Expected.
        channel = slider.GetChannelRect();
    }
    // The position the slider gives a pointer at x.
    int Expected(int x) const {
        // QRect's width is right - left + 1, so 1000 is reached at right() + 1, not at right().
        // With a channel 500 wide, one pixel in gives 1000 * 0.002 + 0.5 = 2.5, cut to 2. The
        // range is fixed at 0 to 1000 here and does not follow SetRange.
        const double f = double(x - channel.left()) / double(channel.width());
        return std::clamp(static_cast<int>(0 + 1000 * f + 0.5), 0, 1000);
    }

    CMySliderCtrl slider;
    QRect channel;
    Notes notes;
};

TEST_F(Slider, ClickJumpsToThePointerWithTrackThenReleased) {
    const int xs[] = {channel.left(), channel.left() + channel.width() / 4, channel.center().x(),
                      channel.right(), channel.right() + 1};
    for (const int x : xs) {
        // The start must differ from the target, since a click that moves nothing sends nothing.
        // The centre maps to just about 500, so that case starts from 0.
        slider.SetPos(x == channel.center().x() ? 0 : 500);
        notes.clear();
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(x, 8));
        const int pos = Expected(x);
        EXPECT_EQ(slider.GetPos(), pos) << x;
        EXPECT_EQ(notes, (Notes{{5, pos}})) << x;
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(x, 8));
        EXPECT_EQ(notes, (Notes{{5, pos}, {4, pos}})) << x;
    }
    // Confirms that the first and last points of the loop really stood for both ends of the range.
    EXPECT_EQ(Expected(channel.left()), 0);
    EXPECT_EQ(Expected(channel.right() + 1), 1000);
}

TEST_F(Slider, OutsideTheChannelClampsToTheRange) {
    slider.SetPos(500);
    // 0 and 519 are the outermost pixel columns of the 520 wide slider.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(0, 8));
    EXPECT_EQ(slider.GetPos(), 0);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(519, 8));
    EXPECT_EQ(slider.GetPos(), 1000);
    EXPECT_EQ(notes, (Notes{{5, 0}, {4, 0}, {5, 1000}, {4, 1000}}));
}

TEST_F(Slider, ClickThatDoesNotMoveSendsNothing) {
    const int x = channel.left() + channel.width() / 2;
    slider.SetPos(Expected(x));
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, 8));
    EXPECT_TRUE(notes.empty());
    // A left click here would jump to 0, so an unchanged position shows that the right button is
    // ignored.
    QTest::mouseClick(&slider, Qt::RightButton, {}, QPoint(channel.left(), 8));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(slider.GetPos(), Expected(x));
}

TEST_F(Slider, DragFollowsThePointerAndEndsWithReleased) {
    const int a = channel.left() + 100, b = channel.left() + 200, c = channel.left() + 300;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(a, 8));
    EXPECT_TRUE(slider.IsDragging());
    QTest::mouseMove(&slider, QPoint(b, 8));
    QTest::mouseMove(&slider, QPoint(b, 12));  // same position: nothing
    QTest::mouseMove(&slider, QPoint(c, 8));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(c, 8));
    EXPECT_FALSE(slider.IsDragging());
    // One 5 for each new position and a single 4 at the end; the release at c adds no further 5
    // because the slider is already there.
    EXPECT_EQ(notes,
              (Notes{{5, Expected(a)}, {5, Expected(b)}, {5, Expected(c)}, {4, Expected(c)}}));
}

TEST_F(Slider, ReleaseAtANewPlaceSendsTrackAndReleased) {
    slider.SetPos(Expected(channel.left() + 100));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(channel.left() + 100, 8));
    EXPECT_TRUE(notes.empty());
    // No move event comes before this release, so the release itself has to take over the new
    // position, sending 5 before 4.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(channel.left() + 150, 8));
    const int pos = Expected(channel.left() + 150);
    EXPECT_EQ(notes, (Notes{{5, pos}, {4, pos}}));
}

TEST_F(Slider, ProgramChangesAndMovesWithoutAPressSendNothing) {
    slider.SetPos(300);
    // Shrinking the range pulls 300 down to 200, and even this forced change must not be notified.
    slider.SetRange(0, 200);  // the position is kept inside the range
    EXPECT_EQ(slider.GetPos(), 200);
    QTest::mouseMove(&slider, QPoint(channel.left() + 10, 8));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(channel.left() + 10, 8));
    EXPECT_TRUE(notes.empty());
}

TEST_F(Slider, PaintsBackgroundGrooveAndRoundThumb) {
    slider.SetBackgroundColor(QColor(0x22, 0x22, 0x22));
    // Mid-range keeps the thumb away from the groove pixel sampled 40 to the right of the
    // channel's start.
    slider.SetPos(500);
    const QImage shot = slider.grab().toImage();
    const QRect thumb = slider.GetThumbRect();
    EXPECT_EQ(shot.pixelColor(thumb.center()), QColor(0x0B, 0xAB, 0xAB));
    EXPECT_EQ(shot.pixelColor(thumb.topLeft()), QColor(0x22, 0x22, 0x22));  // ellipse corner
    EXPECT_EQ(shot.pixelColor(1, 0), QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(shot.pixelColor(channel.left() + 40, channel.center().y()),
              QColor(0x31, 0x31, 0x31));  // groove
}

}  // namespace
}  // namespace kestro
