// The main window with real widgets: layout, painting, title bar, closing, volume and mute,
// decoding mode, loading and notice boxes, tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include "app/control_ids.h"
#include "app/exit_box.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/bitmap_resource.h"
#include "controls/my_slider_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "media/engine_messages.h"
#include "tests/app/qt_gui_print.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

using test::MainWindow;
using test::Pump;
using test::SpinUntil;

// GoogleTest builds a new fixture for each test, so no test inherits another's window state. The
// window exists as soon as the body begins but has had no initial update until Start runs, which
// is why tests that need playback call AttachPlayback first and Start afterwards.
class MainWindowTest : public testing::Test {
  protected:
    CKestroUIView* view() { return window.view(); }
    CMainFrame* frame() { return window.frame(); }

    // Built here without a language. Tests that need a particular language can't use this fixture
    // and construct their own MainWindow from a plain TEST.
    MainWindow window;
};

// ---- Layout and painting ----------------------------------------------------------------

TEST_F(MainWindowTest, ControlsFollowTheLayoutOnEveryResize) {
    window.Start({1280, 800});
    // The first size equals the start size, the second is the smallest the frame accepts, and the
    // third grows again. Going down and then up shows up controls that keep geometry from the size
    // before.
    for (const QSize size : {QSize(1280, 800), QSize(1010, 480), QSize(1500, 900)}) {
        frame()->resize(size);
        Pump();
        // Stops the test here if the view doesn't fill the frame, because every rectangle below is
        // computed for this size and would fail for a reason that has nothing to do with the
        // layout.
        ASSERT_EQ(view()->size(), size);
        // The expectation comes from the layout function itself, so this test proves that the
        // widgets follow the function, not that its numbers are right. Fixed coordinates in the
        // tests below, such as those of Play and the enlarged pane, pin the numbers.
        const ViewLayout expected = ComputeViewLayout(size, -1);
        for (const auto& [id, rect] : expected.controls) {
            EXPECT_EQ(view()->Control(id)->geometry(), rect) << id << " at " << size.width();
        }
        EXPECT_EQ(view()->VideoArea(), expected.videoArea);
    }
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThanTheMinimum) {
    window.Start({1280, 800});
    // Both dimensions are below the minimum, so each has to be clamped on its own: 600 becomes
    // 1010 and 300 becomes 480.
    frame()->resize(600, 300);
    Pump();
    EXPECT_EQ(frame()->size(), QSize(1010, 480));
    // At the smallest width the seek slider still has 520 pixels; a change to the layout's
    // horizontal figures shows up here first.
    EXPECT_EQ(view()->Slider(ControlId::Seek)->width(), 520);
}

TEST_F(MainWindowTest, SizeChangesBeforeTheInitialUpdateChangeNothing) {
    int layouts = 0;
    // Counts applied layouts. Unchanged geometry alone wouldn't prove that no layout ran, since
    // one could have produced the same rectangle.
    QObject::connect(view(), &CKestroUIView::layoutApplied, [&] { ++layouts; });
    const QRect before = view()->Control(ControlId::Play)->geometry();
    // The frame is resized and shown directly instead of through Start, so resize events reach the
    // view while its initial update is still outstanding.
    frame()->resize(1300, 760);
    frame()->show();
    Pump();
    EXPECT_FALSE(view()->LayoutReady());
    EXPECT_EQ(view()->Control(ControlId::Play)->geometry(), before);
    EXPECT_EQ(layouts, 0);
    // The initial update has to lay out for the size the frame has by now, 1300 x 760, and not for
    // the one it was created with. Play then sits on the bottom edge: top 720 plus height 40 is
    // 760.
    view()->OnInitialUpdate();
    EXPECT_EQ(view()->Control(ControlId::Play)->geometry(), QRect(80, 720, 40, 40));
}

TEST_F(MainWindowTest, SelectedPaneFillsTheVideoArea) {
    view()->AttachPlayback();
    window.Start({1280, 800});
    // Pane 2 (bottom left) enlarged by a double click on a PC file while the PC list is
    // still listing (no channel test), then a layout for the new size keeps it alone.
    view()->Playback()->engine().SetActiveList(ActiveList::Pc);
    // The point (100, 500) lies in the bottom left quarter of the video area. The active list is
    // set just before, because the double click takes a different path for other lists.
    QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(100, 500));
    ASSERT_EQ(view()->Playback()->SelectedPane(), 2);
    // One pixel more is enough to force a new layout; resizing to the size the frame already has
    // would bring no resize event, and the selection would not be put to the test.
    frame()->resize(1281, 800);
    Pump();
    // The selected pane covers x 2 to 1040 and y 32 to 668. The other three are shrunk to nothing,
    // so they can't cover it whatever their stacking order.
    EXPECT_EQ(view()->Control(PaneControl(2))->geometry(), QRect(2, 32, 1039, 637));
    for (const int pane : {0, 1, 3}) {
        EXPECT_EQ(view()->Control(PaneControl(pane))->size(), QSize(0, 0)) << pane;
    }
}

TEST_F(MainWindowTest, GrabbedWindowShowsTheDarkDesign) {
    window.Start({1280, 800});
    const QImage shot = frame()->grab().toImage();
    // The sample coordinates below are image pixels and hold only when the picture has one pixel
    // per layout unit. On a scaled display the grab would be larger and this stops the test.
    ASSERT_EQ(shot.size(), QSize(1280, 800));
    // Each point is chosen inside one surface or line at 1280 x 800, so a layout change can move a
    // sample onto its neighbour. The colours are greys with three equal bytes; a coloured entry
    // would have to be written in blue, green, red order.
    const struct {
        int x, y;
        uint32_t bgr;
        const char* what;
    } samples[] = {
        {500, 300, 0x292929, "video pane"},
        {400, 15, 0x313131, "title label"},
        {1150, 15, 0x1E1E1E, "column header"},
        {1060, 60, 0x111111, "map column"},
        {130, 690, 0x171717, "graph panel"},
        {300, 700, 0x414141, "guide line"},
        {124, 700, 0x080808, "separator"},
        {940, 675, 0x080808, "separator"},
        {300, 759, 0x080808, "separator above the buttons"},
        {641, 771, 0x222222, "volume slider"},
        {121, 736, 0x171717, "seek slider"},
        {526, 784, 0x222222, "decoding-mode label"},
        {1150, 500, 0x313131, "tab page"},
        {1250, 250, 0x121212, "tab row"},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(shot.pixelColor(s.x, s.y), ColorFromBgr(s.bgr)) << s.what;
    }
}

// ---- Title bar ----------------------------------------------------------------------------

TEST_F(MainWindowTest, TitleDoubleClickMaximisesAndRestoresWithTheButtonFaces) {
    window.Start({1280, 800});
    auto* title = view()->Label(ControlId::Title);
    auto* button = view()->Button(ControlId::Maximise);
    EXPECT_EQ(button->NormalBitmap(), Picture::MaximiseNormal);
    // The view's own flag, the state of the frame and the four button faces have to change
    // together; checking one of them would miss a view that has lost step with its frame.
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(view()->IsMaximized());
    EXPECT_TRUE(frame()->isMaximized());
    EXPECT_EQ(button->NormalBitmap(), Picture::RestoreNormal);
    EXPECT_EQ(button->PressedBitmap(), Picture::RestorePressed);
    // Hover shares the pressed picture in both states, so a swap of faces has to set four roles
    // from three pictures.
    EXPECT_EQ(button->HoverBitmap(), Picture::RestorePressed);
    EXPECT_EQ(button->DisabledBitmap(), Picture::RestoreDisabled);
    // Swapping the pictures must not resize the button; it stays at 23 x 23.
    EXPECT_EQ(button->size(), QSize(23, 23));
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(view()->IsMaximized());
    EXPECT_FALSE(frame()->isMaximized());
    EXPECT_EQ(button->NormalBitmap(), Picture::MaximiseNormal);
    EXPECT_EQ(button->PressedBitmap(), Picture::MaximisePressed);
    EXPECT_EQ(button->HoverBitmap(), Picture::MaximisePressed);
    EXPECT_EQ(button->DisabledBitmap(), Picture::MaximiseDisabled);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));  // the button does the same
    EXPECT_TRUE(view()->IsMaximized());
}

TEST_F(MainWindowTest, MaximisingByTheWindowSystemKeepsTheButtonInStep) {
    window.Start({1280, 800});
    // This change doesn't pass through the button's handler, so the view has to learn of it from
    // the frame. The checks follow without pumping events, so the update must happen within this
    // call.
    frame()->showMaximized();  // for example a keyboard shortcut of the desktop
    EXPECT_TRUE(view()->IsMaximized());
    EXPECT_EQ(view()->Button(ControlId::Maximise)->NormalBitmap(), Picture::RestoreNormal);
    // The click has to go by the real state. If the view still believed the window was normal, it
    // would maximise again instead of restoring.
    QTest::mouseClick(view()->Button(ControlId::Maximise), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(frame()->isMaximized());  // the next click restores
    EXPECT_EQ(view()->Button(ControlId::Maximise)->NormalBitmap(), Picture::MaximiseNormal);
}

TEST_F(MainWindowTest, MinimiseButton) {
    window.Start({1280, 800});
    QTest::mouseClick(view()->Button(ControlId::Minimise), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(frame()->isMinimized());
}

TEST_F(MainWindowTest, DraggingTheTitleOrTheBackgroundMovesTheWindow) {
    window.Start({1280, 800});
    frame()->move(50, 40);
    Pump();
    // The position is read back instead of assumed to be (50, 40), as a window system may place a
    // window elsewhere. The expectations below are offsets from what was really reached.
    const QPoint start = frame()->pos();
    auto* title = view()->Label(ControlId::Title);
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(title, QPoint(340, 30));
    // The coordinates are relative to the label, which has moved along with the window by now, so
    // this release lies another (40, 20) further on the screen. The expected total is still (40,
    // 20): releasing the button must not move the window again.
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(340, 30));
    EXPECT_EQ(frame()->pos(), start + QPoint(40, 20));

    const QPoint second = frame()->pos();
    // The same drag on the bare background, this time left and down, so negative offsets are
    // covered too. The size check at the end makes sure a drag isn't taken for a resize.
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(300, 690));  // graph panel
    QTest::mouseMove(view(), QPoint(290, 700));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(290, 700));
    EXPECT_EQ(frame()->pos(), second + QPoint(-10, 10));
    EXPECT_EQ(frame()->size(), QSize(1280, 800));
}

TEST_F(MainWindowTest, DraggingTheBottomRightCornerResizesTheWindow) {
    window.Start({1280, 800});
    const QPoint corner(1260, 757);  // the strip between the list column and the categories
    // QTest hands a press to the widget it is given, whatever lies on top. This check shows that a
    // real pointer at the corner would reach the view as well, with no child in between.
    ASSERT_EQ(view()->childAt(corner), nullptr);
    QTest::mouseMove(view(), corner);
    // The cursor changes on a plain move, before a button is pressed, and has to go back to the
    // arrow once the pointer leaves the corner.
    EXPECT_EQ(view()->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mousePress(view(), Qt::LeftButton, {}, corner);
    QTest::mouseMove(view(), corner + QPoint(30, 20));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, corner + QPoint(30, 20));
    // The size grows by exactly the distance dragged: 1280 + 30 and 800 + 20.
    EXPECT_EQ(frame()->size(), QSize(1310, 820));
    QTest::mouseMove(view(), QPoint(300, 690));
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, VideoAreaMouseReachesTheViewAndDragsTheWindow) {
    window.Start({1280, 800});
    const QPoint inVideo(500, 300);
    ASSERT_EQ(view()->childAt(inVideo), nullptr);  // the panes let the pointer through
    // One list takes all three signals, so the comparison below checks their order and count along
    // with their positions. A second report of the same gesture would fail it.
    std::vector<std::pair<std::string, QPoint>> got;
    QObject::connect(view(), &CKestroUIView::videoDoubleClicked,
                     [&](QPoint p) { got.emplace_back("double", p); });
    QObject::connect(view(), &CKestroUIView::videoRightButtonReleased,
                     [&](QPoint p) { got.emplace_back("right", p); });
    QObject::connect(view(), &CKestroUIView::videoWheelTurned, [&](QPoint p, int delta) {
        got.emplace_back(delta > 0 ? "wheel up" : "wheel down", p);
    });
    QTest::mouseDClick(view(), Qt::LeftButton, {}, inVideo);
    QTest::mouseClick(view(), Qt::RightButton, {}, inVideo);
    // The angle delta of 120 is one notch of an ordinary wheel in Qt's units of an eighth of a
    // degree; being positive, it is recorded as "wheel up".
    QWheelEvent wheel(inVideo, view()->mapToGlobal(inVideo), {}, {0, 120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &wheel);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, QPoint>>{
                       {"double", inVideo}, {"right", inVideo}, {"wheel up", inVideo}}));

    // A left press over the video serves two purposes: a double click is reported by signal, while
    // a press followed by movement drags the window.
    const QPoint start = frame()->pos();
    QTest::mousePress(view(), Qt::LeftButton, {}, inVideo);
    QTest::mouseMove(view(), inVideo + QPoint(25, 0));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, inVideo + QPoint(25, 0));
    EXPECT_EQ(frame()->pos(), start + QPoint(25, 0));
}

TEST_F(MainWindowTest, BackgroundPressesInTheMapColumnGoToTheMap) {
    window.Start({1280, 800});
    std::vector<QPoint> presses;
    QObject::connect(view(), &CKestroUIView::mapColumnPressed,
                     [&](QPoint p) { presses.push_back(p); });
    // The values lie in pairs on either side of the column's upper and lower limits: 30 and 230
    // fall just outside, 31 and 229 are the first and last rows that count.
    for (const int y : {30, 31, 229, 230}) {
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(1060, y));
    }
    EXPECT_EQ(presses, (std::vector<QPoint>{{1060, 31}, {1060, 229}}));
}

// ---- Closing ------------------------------------------------------------------------------

// Answers the exit box (if it opens) with `answer` once it is shown.
class ExitBoxAnswer {
  public:
    // Has to be created before the action that opens the box, because the box may hold that call
    // until it is answered, and the answer then comes from this timer. The callback keeps a
    // pointer to this object, so it must stay alive until `fired` is set.
    explicit ExitBoxAnswer(int answer) {
        QTimer::singleShot(20, [this, answer] { Answer(answer); });
    }
    bool opened = false;
    // Taken after the keys and before the button click, as the click closes the box in either
    // case.
    bool stillOpenAfterKeys = false;
    // Separates "the timer ran and found no box" from "the timer hasn't run yet", which `opened`
    // alone can't tell apart. Tests spin on this flag.
    bool fired = false;

  private:
    void Answer(int answer) {
        fired = true;
        // The cast gives null both when nothing modal is open and when the modal widget is some
        // other dialog, so a different box is never answered by mistake.
        auto* box = qobject_cast<ExitBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        opened = true;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(box, key);
        }
        stillOpenAfterKeys = box->isVisible();
        // Any value other than IDOK presses Cancel. The click is sent even if the keys had no
        // effect, since a box left open would keep its caller waiting.
        QTest::mouseClick(answer == ExitBox::IDOK ? box->OkButton() : box->CancelButton(),
                          Qt::LeftButton, {}, QPoint(10, 10));
    }
};

TEST_F(MainWindowTest, CloseAsksAndCancelKeepsEverything) {
    window.Start({1280, 800});
    ExitBoxAnswer answer(ExitBox::IDCANCEL);
    QTest::mouseClick(view()->Button(ControlId::Close), Qt::LeftButton, {}, QPoint(5, 5));
    // Waiting for the timer, not for the box, lets the test go on and fail at the next check when
    // no box appears.
    ASSERT_TRUE(SpinUntil([&] { return answer.fired; }));
    EXPECT_TRUE(answer.opened);
    EXPECT_TRUE(answer.stillOpenAfterKeys);  // Enter and Escape leave the question open
    EXPECT_FALSE(view()->IsClosing());
    EXPECT_TRUE(frame()->isVisible());
    // A pending quit on the drive watch would mean that part of the closing had begun before the
    // answer was known.
    EXPECT_FALSE(view()->DriveWatch().QuitPending());
}

TEST_F(MainWindowTest, CloseWithOkStopsTearsDownAndClosesTheFrame) {
    view()->AttachPlayback();
    window.Start({1280, 800});
    EngineState& engine = view()->Playback()->state();
    // Later `m_paused` being true is read as the sign of a finished teardown. It is also true
    // until the panes are built, so without this wait that check could pass with no teardown at
    // all.
    ASSERT_TRUE(SpinUntil([&] { return !engine.m_paused; }));  // the panes are built
    QSignalSpy closed(frame(), &CMainFrame::Closed);
    // The engine's teardown holds its output for good: the stop comes first.
    std::vector<std::string> steps;
    // Replaces the Stop command with a recorder that looks at the engine at the moment it is
    // called. The comparison below then proves two things at once: Stop ran exactly once, and the
    // output was not yet held.
    view()->Commands().Fill(ControlId::Stop, [&] {
        steps.push_back(engine.m_paused ? "stop after teardown" : "stop");
    });
    ExitBoxAnswer answer(ExitBox::IDOK);
    QTest::mouseClick(view()->Button(ControlId::Close), Qt::LeftButton, {}, QPoint(5, 5));
    // Checked straight after the click without spinning: the click returns once the question has
    // been answered and the teardown is done. The Closed signal may come later, so that one is
    // waited for.
    EXPECT_TRUE(answer.opened);
    EXPECT_TRUE(view()->IsClosing());
    EXPECT_EQ(steps, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(engine.m_paused);  // torn down
    EXPECT_FALSE(engine.m_playbackRunning);
    EXPECT_TRUE(view()->DriveWatch().QuitPending());
    EXPECT_FALSE(frame()->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return closed.count() == 1; }));  // the application ends
}

// A close request of the window system (Alt+F4 or the close of a window manager) asks the
// same question as the title bar's Close: Cancel keeps the window, OK tears down and closes.
TEST_F(MainWindowTest, ACloseRequestOfTheWindowSystemAsksTheQuitQuestion) {
    view()->AttachPlayback();
    window.Start({1280, 800});
    QSignalSpy closed(frame(), &CMainFrame::Closed);
    {
        ExitBoxAnswer answer(ExitBox::IDCANCEL);
        // QWidget::close() returns false when the close event is refused. The frame must refuse
        // here whatever the answer will be, because the decision belongs to the view's question.
        EXPECT_FALSE(frame()->close());
        ASSERT_TRUE(SpinUntil([&] { return answer.fired; }));
        EXPECT_TRUE(answer.opened);
        // Runs whatever is still queued, so a close that was merely delayed would be seen by the
        // checks that follow.
        Pump();
        EXPECT_TRUE(frame()->isVisible());
        EXPECT_FALSE(view()->IsClosing());
        EXPECT_EQ(closed.count(), 0);
    }
    ExitBoxAnswer answer(ExitBox::IDOK);
    EXPECT_FALSE(frame()->close());  // the frame goes once the view has torn down
    ASSERT_TRUE(SpinUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(answer.opened);
    EXPECT_TRUE(view()->TornDown());
    EXPECT_FALSE(view()->Playback()->state().m_playbackRunning);
    EXPECT_FALSE(frame()->isVisible());
}

// Whatever notice is up, Close asks its question; the notice goes.
TEST_F(MainWindowTest, CloseAsksWhileANoticeIsShown) {
    window.Start({1280, 800});
    // Runs once for a notice that stays and once for one that closes by itself. Both rounds use
    // the same window, which works because the question is cancelled each time.
    for (const bool passing : {false, true}) {
        if (passing) {
            view()->ShowPassingNotice(QStringLiteral("\n\n3 recording files could not be listed."));
        } else {
            view()->ShowNotice(QStringLiteral("\n\nPlease wait."));
        }
        ASSERT_NE(view()->Boxes().NoticeBox(), nullptr);
        ExitBoxAnswer answer(ExitBox::IDCANCEL);
        QTest::mouseClick(view()->Button(ControlId::Close), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(SpinUntil([&] { return answer.fired; }));
        EXPECT_TRUE(answer.opened) << passing;
        EXPECT_EQ(view()->Boxes().NoticeBox(), nullptr) << passing;
        // The timer has to stop together with the box it belongs to; left running, it would fire
        // later for a notice that is gone.
        EXPECT_FALSE(view()->Timers().IsActive(ViewTimer::CloseNotice)) << passing;
        EXPECT_FALSE(view()->IsClosing());
    }
}

// ---- Volume and mute ----------------------------------------------------------------------

TEST_F(MainWindowTest, MuteStoresTheVolumeAndUnmuteBringsItBack) {
    window.Start({1280, 800});
    auto* slider = view()->Slider(ControlId::Volume);
    auto* mute = view()->Button(ControlId::Mute);
    EXPECT_EQ(slider->GetRangeMin(), 0);
    EXPECT_EQ(slider->GetRangeMax(), 100);
    EXPECT_EQ(slider->GetPos(), 100);  // the device starts at full volume
    // Moves the volume away from its starting 100 first. Otherwise, unmuting to the stored value
    // and unmuting to full volume would look the same.
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->GetChannelRect().center());
    const int chosen = slider->GetPos();
    // The click lands on a whole pixel, so the middle may come out one step off 50. Later checks
    // use the position really reached.
    EXPECT_NEAR(chosen, 50, 1);
    EXPECT_EQ(view()->Volume().Word(), OutputVolume::WordForPosition(chosen));

    QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(view()->Mute().IsMuted());
    // Muting moves the slider itself to 0, so this programmed move must not count as the user
    // moving it, which would unmute.
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(view()->Volume().Word(), 0u);
    EXPECT_EQ(mute->NormalBitmap(), Picture::SpeakerMuted);
    EXPECT_EQ(mute->PressedBitmap(), Picture::SpeakerMuted);
    EXPECT_EQ(mute->HoverBitmap(), Picture::SpeakerMuted);

    QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(view()->Mute().IsMuted());
    EXPECT_EQ(slider->GetPos(), chosen);
    EXPECT_EQ(view()->Volume().Word(), OutputVolume::WordForPosition(chosen));
    EXPECT_EQ(mute->NormalBitmap(), Picture::Speaker);
    EXPECT_EQ(mute->HoverBitmap(), Picture::Speaker);
}

TEST_F(MainWindowTest, MovingTheSliderWhileMutedUnmutesWithoutRestoring) {
    window.Start({1280, 800});
    auto* slider = view()->Slider(ControlId::Volume);
    QTest::mouseClick(view()->Button(ControlId::Mute), Qt::LeftButton, {}, QPoint(3, 3));
    const QRect channel = slider->GetChannelRect();
    // A quarter along the channel gives about 25, clearly apart from both the muted 0 and the
    // stored 100.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(channel.left() + channel.width() / 4, 8));
    const int position = slider->GetPos();
    EXPECT_NEAR(position, 25, 1);
    EXPECT_FALSE(view()->Mute().IsMuted());
    // The stored volume is still the 100 from the moment of muting, while the output follows the
    // new position. Moving the slider ends the mute without writing to or reading from the stored
    // value.
    EXPECT_EQ(view()->Mute().SavedVolume(), 100);
    EXPECT_EQ(view()->Volume().Word(), OutputVolume::WordForPosition(position));
    EXPECT_EQ(view()->Button(ControlId::Mute)->NormalBitmap(), Picture::Speaker);
}

TEST_F(MainWindowTest, AttachedSoundDeviceFollowsTheVolume) {
    window.Start({1280, 800});
    std::vector<uint32_t> device;
    // The mute accounts for just the 0 in the list. The word before it is the full volume already
    // in force, which the device must receive although the slider was never moved.
    view()->Volume().AttachDevice([&](uint32_t word) { device.push_back(word); });
    QTest::mouseClick(view()->Button(ControlId::Mute), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(device, (std::vector<uint32_t>{0xFFFFFFFFu, 0u}));
}

// ---- Decoding mode ------------------------------------------------------------------------

TEST_F(MainWindowTest, DecodingModeLabelTogglesWhenIdle) {
    window.Start({1280, 800});
    auto* label = view()->Label(ControlId::DecodeMode);
    // Text and flag are checked in pairs throughout, because the label shows the mode and is also
    // what the click goes by.
    EXPECT_EQ(label->text(), QStringLiteral("S/W"));
    EXPECT_TRUE(view()->SoftwareDecode());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(label->text(), QStringLiteral("H/W"));
    EXPECT_FALSE(view()->SoftwareDecode());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(label->text(), QStringLiteral("S/W"));
    EXPECT_TRUE(view()->SoftwareDecode());
    label->setText(QStringLiteral("x"));  // any other text becomes software decoding
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(label->text(), QStringLiteral("S/W"));
}

// The language is fixed when the window is built, so each round makes its own window instead of
// using the fixture.
TEST(DecodingMode, RefusedDuringPlaybackWithANoticeThatClosesItself) {
    for (const auto& [language, text] :
         {std::pair{kLanguageEnglish, "\n\nIt cannot be changed during playback."},
          std::pair{kLanguageKorean, "\n\n재생 중에는 변경 할 수 없습니다."}}) {
        MainWindow window(language);
        window.view()->AttachPlayback();
        window.Start({1280, 800});
        CKestroUIView* view = window.view();
        // Set by hand to stand for a running playback; no file has to be opened for the refusal to
        // be tested.
        view->Playback()->state().m_playbackRunning = true;
        QTest::mouseClick(view->Label(ControlId::DecodeMode), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(view->Label(ControlId::DecodeMode)->text(), QStringLiteral("S/W"));
        EXPECT_TRUE(view->SoftwareDecode());
        ASSERT_NE(view->Boxes().NoticeBox(), nullptr);
        EXPECT_EQ(view->Boxes().NoticeBox()->Text(), QString::fromUtf8(text));
        EXPECT_EQ(view->NoticeText(), QString::fromUtf8(text));
        EXPECT_TRUE(view->Timers().IsActive(ViewTimer::CloseNotice));
        // Nobody closes the notice here. It has to disappear through the CloseNotice timer that
        // was found active just above.
        ASSERT_TRUE(SpinUntil([&] { return view->Boxes().NoticeBox() == nullptr; }));
        // Put back before this round's window is destroyed, so that its end doesn't meet a
        // playback flag with no playback behind it.
        view->Playback()->state().m_playbackRunning = false;
    }
}

// ---- Loading box and notice box ----------------------------------------------------------

TEST_F(MainWindowTest, OneLoadingBoxCentredInTheView) {
    window.Start({1280, 800});
    int cleared = 0;  // the panes are cleared to grey when a loading box opens
    QObject::connect(&view()->Boxes(), &NoticeBoxes::loadingBoxShown, [&] { ++cleared; });
    // The message is queued and not handled on the spot, so the box doesn't exist until the events
    // have been pumped.
    PostWindowMessage(view(), CardMessage::UM_SCAN_STARTED);
    Pump();
    MessageBoxDlg* box = view()->Boxes().LoadingBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), QStringLiteral("The item is being loaded."));
    EXPECT_EQ(box->parentWidget(), view());
    // Relative to the view, as the box is its child. Integer division rounds an odd remainder
    // down: a box 301 wide would start at 979 / 2 = 489.
    EXPECT_EQ(box->pos(), QPoint((1280 - box->width()) / 2, (800 - box->height()) / 2));
    EXPECT_EQ(cleared, 1);
    // Marks the box. The second message must leave the open one untouched, and the text proves it
    // where the pointer might not, since a new box could be allocated at the same address.
    box->SetText(QStringLiteral("kept"));
    PostWindowMessage(view(), CardMessage::UM_ENUM_STARTED);
    Pump();
    EXPECT_EQ(view()->Boxes().LoadingBox(), box);
    EXPECT_EQ(box->Text(), QStringLiteral("kept"));
    EXPECT_EQ(cleared, 1);
    view()->CloseLoadingBox();
    EXPECT_EQ(view()->Boxes().LoadingBox(), nullptr);
}

TEST_F(MainWindowTest, TooltipsStayAwayWhileABoxIsShown) {
    window.Start({1280, 800});
    QWidget* play = view()->Control(ControlId::Play);
    // sendEvent doesn't take ownership, so one event on the stack serves for both attempts and the
    // open box is the only difference between them.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), play->mapToGlobal(QPoint(5, 5)));
    view()->ShowLoadingBox();
    QApplication::sendEvent(play, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    view()->CloseLoadingBox();
    QApplication::sendEvent(play, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Play/Pause (Space)"));
    // The tooltip belongs to the whole application and not to this window, so it would still be up
    // when the next test starts.
    QToolTip::hideText();
}

TEST_F(MainWindowTest, TimedNoticePausesBlocksInputAndClosesEarlyOnRequest) {
    window.Start({1280, 800});
    int playPause = 0;
    view()->Commands().Fill(ControlId::Play, [&] { ++playPause; });
    view()->GiveNotice(QStringLiteral("\n\nSaved."));  // timer 5000 posts UM_SHOW_NOTICE
    ASSERT_TRUE(SpinUntil([&] { return view()->Boxes().NoticeBox() != nullptr; }));
    ASSERT_NE(view()->Boxes().NoticeBox(), nullptr);
    EXPECT_EQ(view()->Boxes().NoticeBox()->Text(), QStringLiteral("\n\nSaved."));
    // Unlike the loading box, which is a child of the view. With no parent, it isn't disabled
    // along with the frame, whose input is blocked while the notice is up.
    EXPECT_EQ(view()->Boxes().NoticeBox()->parentWidget(), nullptr);  // owned by nothing
    EXPECT_EQ(playPause, 0);  // nothing plays: nothing to pause (CardWindow tests the rest)
    EXPECT_FALSE(frame()->isEnabled());  // the user's input waits
    // Closes the notice ahead of its timer. The frame may be enabled a little later than the box
    // goes, so that is waited for separately.
    PostWindowMessage(view(), ViewMessage::UM_CLOSE_NOTICE);
    Pump();
    EXPECT_EQ(view()->Boxes().NoticeBox(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return frame()->isEnabled(); }));
    EXPECT_EQ(playPause, 0);
}

// ---- Tab, tooltips, profile -------------------------------------------------------------

TEST_F(MainWindowTest, EachTabShowsItsOwnSymbol) {
    window.Start({1280, 800});
    // Whole images are compared, because the index of a picture in the image list isn't fixed and
    // says nothing about which symbol a tab shows.
    const QImage card = LoadBitmapResource(Picture::TabCard, 0x454545).toImage();
    const QImage pc = LoadBitmapResource(Picture::TabPc, 0x454545).toImage();
    CTabCtrlEx* tab = view()->Tab();
    ASSERT_EQ(tab->GetItemCount(), 2);
    // Follows the tab's picture index into the image list as it is now, which gives what the user
    // sees on that tab.
    const auto shown = [&](int index) {
        return tab->GetImageList()[tab->PictureShownOn(index)].toImage();
    };
    EXPECT_EQ(shown(0), card);
    EXPECT_EQ(shown(1), pc);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->GetItemRect(1).center());
    EXPECT_EQ(tab->GetCurSel(), 1);
    // With tab 1 selected its index becomes 0, yet it must still show the PC symbol. The list
    // therefore has to be rearranged along with the indices; changing one without the other would
    // swap the symbols.
    EXPECT_EQ(tab->PictureShownOn(1), 0);
    EXPECT_EQ(shown(0), card);
    EXPECT_EQ(shown(1), pc);
}

TEST(MainWindowTexts, TooltipsInTheUsersLanguage) {
    // Korean has its own texts. Japanese uses the English ones except for the name of the space
    // key, and any other language gets plain English.
    const struct {
        UiLanguage language;
        const char* play;
        const char* tab;
        const char* manual;
        const char* back10;  // a button with a key of the key table names the key
        const char* volume;
    } cases[] = {
        {kLanguageKorean, "재생/일시정지 (스페이스)", "파일 목록", "설명서 보기",
         "10초 전 (Shift+←)", "음량 (↑, ↓)"},
        {kLanguageEnglish, "Play/Pause (Space)", "FileList", "Read Manual", "- 10sec (Shift+←)",
         "Volume (↑, ↓)"},
        {kLanguageJapanese, "Play/Pause (スペース)", "FileList", "Read Manual", "- 10sec (Shift+←)",
         "Volume (↑, ↓)"},
        {kLanguageOther, "Play/Pause (Space)", "FileList", "Read Manual", "- 10sec (Shift+←)",
         "Volume (↑, ↓)"},
    };
    for (const auto& c : cases) {
        MainWindow window(c.language);
        window.Start({1280, 800});
        CKestroUIView* view = window.view();
        EXPECT_EQ(view->Control(ControlId::Play)->toolTip(), QString::fromUtf8(c.play));
        EXPECT_EQ(view->Control(ControlId::Tab)->toolTip(), QString::fromUtf8(c.tab));
        EXPECT_EQ(view->Control(ControlId::Manual)->toolTip(), QString::fromUtf8(c.manual));
        EXPECT_EQ(view->Control(ControlId::Back10)->toolTip(), QString::fromUtf8(c.back10));
        EXPECT_EQ(view->Control(ControlId::Volume)->toolTip(), QString::fromUtf8(c.volume));
        // Close is expected to have no tooltip in any of the languages.
        EXPECT_TRUE(view->Control(ControlId::Close)->toolTip().isEmpty());
    }
}

TEST_F(MainWindowTest, FirstTextsAndDriveLettersHidden) {
    window.Start({1280, 800});
    const struct {
        ControlId id;
        const char* text;
    } texts[] = {{ControlId::Title, "  Viewer V1.3.3_x64"},
                 {ControlId::Elapsed, "00:00"},
                 {ControlId::Duration, "/ 00:00"},
                 {ControlId::SpeedValue, "0"},
                 {ControlId::PlaySpeed, "1.0x"},
                 {ControlId::GraphScale, "0"},
                 {ControlId::GX, "0.00"},
                 {ControlId::Zoom, "100%"},
                 {ControlId::DecodeMode, "S/W"},
                 {ControlId::Codec, "H264"}};
    for (const auto& t : texts) {
        EXPECT_EQ(view()->Label(t.id)->text(), QString::fromUtf8(t.text)) << t.id;
    }
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        const ControlId id = DriveLetterControl(letter);
        // The window itself is shown by now, so false here means that the button is hidden in its
        // own right. Its pictures are set all the same, ready for when the letter is needed.
        EXPECT_FALSE(view()->Control(id)->isVisible()) << id;
        EXPECT_EQ(view()->Button(id)->NormalBitmap(), DriveLetterPicture(letter));
        EXPECT_EQ(view()->Button(id)->HoverBitmap(), DriveLetterPicture(letter, true));
    }
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Vantrel"));
    // Without a system frame there is no native title bar, so moving, resizing, maximising and
    // closing depend on the view's own handling tested above.
    EXPECT_TRUE(frame()->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
}  // namespace kestro
