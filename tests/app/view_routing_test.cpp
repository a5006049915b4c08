// The main window's message, command and timer tables.
#include <gtest/gtest.h>

#include <QApplication>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/control_ids.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/list_messages.h"
#include "controls/bitmap_button_ex.h"
#include "media/engine_messages.h"
#include "tests/app/qt_gui_print.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

using test::MainWindow;
using test::Pump;
using test::SpinUntil;

// Every message number the window accepts.
const int kAllMessages[] = {1034, 1035, 1036, 1037, 1038, 1044, 1045, 1046, 1047, 1049, 1050,
                            1053, 1054, 1124, 1126, 1127, 1136, 1137, 1138, 1139, 1144, 1145,
                            1146, 1147, 1148, 1224, 1924, 1025, 1125, 1129, 1130, 1134, 1135};
// Those another part of the program handles; they do nothing until it attaches.
const std::set<int> kReservedMessages = {1036, 1038, 1044, 1045, 1046, 1047, 1049, 1050, 1053, 1054,
                                         1124, 1126, 1136, 1144, 1145, 1146, 1147, 1148, 1924};

// Drives a running main window from outside and checks which table entry each message, command or
// timer ends up in. Many tests put a recording lambda into an entry with Fill, post a message,
// click a button or press a key, let the event loop run through Pump or SpinUntil, and compare the
// record with what was sent. The fixture starts the window before each test body. Tests that need
// to act between building the window and starting it use plain TEST with a MainWindow of their
// own.
class ViewRouting : public testing::Test {
  protected:
    void SetUp() override { window.Start(); }
    CKestroUIView* view() { return window.view(); }

    // googletest builds a new fixture for each test, so entries filled in one test are gone in the
    // next.
    MainWindow window;
};

using Got = std::tuple<int, intptr_t, intptr_t>;

TEST_F(ViewRouting, TableAcceptsTheWindowsMessagesAndReservesTheOthers) {
    const std::vector<int> keys = view()->Messages().Keys();
    // Compared as sets, because the order in which the table returns its keys is of no interest
    // here.
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()),
              std::set<int>(std::begin(kAllMessages), std::end(kAllMessages)));
    const std::vector<int> reserved = view()->Messages().ReservedKeys();
    EXPECT_EQ(std::set<int>(reserved.begin(), reserved.end()), kReservedMessages);
}

TEST_F(ViewRouting, EveryMessageNumberReachesItsEntryWithItsValues) {
    std::vector<Got> got;
    for (const int number : kAllMessages) {
        // The number is captured by value because the lambda runs long after the loop variable is
        // gone. Fill replaces whatever the entry did before, so none of the window's own actions
        // run.
        view()->Messages().Fill(
            number, [&got, number](intptr_t w, intptr_t l) { got.emplace_back(number, w, l); });
    }
    std::vector<Got> expected;
    for (const int number : kAllMessages) {
        // Each message carries values derived from its number: 1034 arrives with 10340 and -1034.
        // Swapped, truncated or mixed-up parameters would therefore show in the comparison, as
        // would a lost sign.
        PostWindowMessage(view(), number, number * 10, -number);
        expected.emplace_back(number, number * 10, -number);
    }
    ASSERT_TRUE(SpinUntil([&] { return got.size() >= expected.size(); }));
    // A vector comparison also checks the order, so the entries must run in the order of posting.
    EXPECT_EQ(got, expected);
}

TEST_F(ViewRouting, UnknownNumbersDoNothing) {
    int reached = 0;
    for (const int number : kAllMessages) {
        view()->Messages().Fill(number, [&reached](intptr_t, intptr_t) { ++reached; });
    }
    // The numbers sit around and between the accepted ones: 1033 is just below 1034, and 1039 and
    // 1040 fall between 1038 and 1044. 2000 and 32771 are in use as command numbers, which must
    // not be mistaken for messages.
    for (const int number : {1024, 1033, 1039, 1040, 1048, 1128, 1140, 1999, 2000, 32771}) {
        // Tried twice, directly and through the queue: Dispatch must report that it found no
        // entry, and the posted message must pass without effect.
        EXPECT_FALSE(view()->Messages().Dispatch(number, 1, 2)) << number;
        PostWindowMessage(view(), number, 1, 2);
    }
    // There is no event to wait for when nothing should happen, so the queue is run once and the
    // counter read afterwards.
    Pump();
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(view()->Boxes().LoadingBox(), nullptr);
    EXPECT_EQ(view()->Boxes().NoticeBox(), nullptr);
}

TEST_F(ViewRouting, ReservedMessagesDoNothingUntilFilled) {
    // Nothing is filled here, so the entries are tested as the window itself sets them up.
    for (const int number : kReservedMessages) {
        PostWindowMessage(view(), number, 1, 1);
    }
    Pump();
    EXPECT_EQ(view()->Boxes().LoadingBox(), nullptr);
    EXPECT_TRUE(window.frame()->isVisible());
}

TEST_F(ViewRouting, RescanRequestsCollapseIntoOneScan) {
    // The first scan is asked for by a timer after the initial update.
    ASSERT_TRUE(SpinUntil([&] { return view()->DriveWatch().RescanPending(); }));
    // Takes the start-up request out of the way, so that the next Wait can only be answered by the
    // two posts below.
    EXPECT_EQ(view()->DriveWatch().Wait(), DriveWatchEvents::Wake::Rescan);
    PostWindowMessage(view(), CardMessage::UM_RESCAN_DRIVES);
    PostWindowMessage(view(), CardMessage::UM_RESCAN_DRIVES);
    Pump();
    // One Wait answers both posts. If requests were counted instead of merged, the second would
    // still be pending in the next check.
    EXPECT_EQ(view()->DriveWatch().Wait(), DriveWatchEvents::Wake::Rescan);
    EXPECT_FALSE(view()->DriveWatch().RescanPending());
}

TEST(ViewRoutingPlayback, PlayRequestsFromTheListsChooseTheActiveList) {
    MainWindow window;
    CKestroUIView* view = window.view();
    // Playback is attached before Start, which the ViewRouting fixture cannot offer because its
    // SetUp has already started the window.
    view->AttachPlayback();
    window.Start();
    PlaybackEngine& engine = view->Playback()->engine();
    std::vector<Got> played;
    // Records the play request instead of carrying it out. 1045 is a label written by the lambda,
    // so only the two values come from the message.
    view->Messages().Fill(EngineMessage::UM_PLAY_ITEM,
                          [&](intptr_t w, intptr_t l) { played.emplace_back(1045, w, l); });
    // Begins with the other list, so the check for Card below can only pass if the first message
    // changed it.
    engine.SetActiveList(ActiveList::Pc);
    PostWindowMessage(view, ListMessage::UM_PLAY_FROM_CARD, 7, 99);
    // Each request is waited for before the next is posted, because the second one overwrites the
    // active list and the first choice could no longer be seen.
    ASSERT_TRUE(SpinUntil([&] { return played.size() == 1; }));
    EXPECT_EQ(engine.activeList(), ActiveList::Card);
    PostWindowMessage(view, ListMessage::UM_PLAY_FROM_PC, 3, 2);
    ASSERT_TRUE(SpinUntil([&] { return played.size() == 2; }));
    EXPECT_EQ(engine.activeList(), ActiveList::Pc);
    EXPECT_EQ(played, (std::vector<Got>{{1045, 7, 99}, {1045, 3, 2}}));
}

TEST_F(ViewRouting, PlaybackEndedAtTheEndPlaysTheNextItem) {
    int next = 0;
    view()->Messages().Fill(EngineMessage::UM_PLAY_NEXT, [&](intptr_t, intptr_t) { ++next; });
    PostWindowMessage(view(), EngineMessage::UM_PLAYBACK_ENDED, 0);  // stopped: nothing follows
    Pump();
    EXPECT_FALSE(view()->Timers().IsActive(EngineTimer::PlayNext));
    PostWindowMessage(view(), EngineMessage::UM_PLAYBACK_ENDED, 1);
    Pump();
    // The next item is not requested straight from the ended message: a timer is started, and
    // UM_PLAY_NEXT follows when it fires.
    EXPECT_TRUE(view()->Timers().IsActive(EngineTimer::PlayNext));
    ASSERT_TRUE(SpinUntil([&] { return next == 1; }));
    EXPECT_FALSE(view()->Timers().IsActive(EngineTimer::PlayNext));  // fires once
}

TEST(ViewRoutingPlayback, LayoutHoldsPlaybackUntilThePanesAreRebuilt) {
    MainWindow window;
    CKestroUIView* view = window.view();
    view->AttachPlayback();
    window.Start();
    PlaybackAttachment& playback = *view->Playback();
    int kicks = 0, layouts = 0;
    QObject::connect(view, &CKestroUIView::layoutApplied, [&] { ++layouts; });
    view->Messages().Fill(EngineMessage::UM_AUDIO_KICK, [&](intptr_t, intptr_t) { ++kicks; });
    // Lets the pane rebuild of the start finish first. Otherwise the timer and the pause seen
    // after the resize could still belong to it.
    ASSERT_TRUE(SpinUntil([&] { return !view->Timers().IsActive(EngineTimer::RecreatePanes); }));
    Pump();  // the first layout's own sound kick
    // Cleared so that the wait for a kick further down is answered by the resize alone.
    kicks = 0;
    ASSERT_FALSE(playback.state().m_paused);
    window.frame()->resize(1100, 700);
    Pump();
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(playback.state().m_paused);  // held while the panes are rebuilt
    EXPECT_TRUE(view->Timers().IsActive(EngineTimer::RecreatePanes));
    // The kick is awaited as the sign that the rebuild is over; the texture sizes and the pause
    // state are read only after it.
    ASSERT_TRUE(SpinUntil([&] { return kicks >= 1; }));
    // Rebuilt at the new pane size, and the output resumes.
    const QSize pane = view->Control(ControlId::Pane0)->size();
    // Measured against the real control, since the layout decides how much of the 1100 by 700
    // window a pane gets.
    EXPECT_EQ(playback.presentation().PaneTextureSize(0).width, pane.width());
    EXPECT_EQ(playback.presentation().PaneTextureSize(0).height, pane.height());
    EXPECT_FALSE(playback.state().m_paused);
    EXPECT_FALSE(view->Timers().IsActive(EngineTimer::RecreatePanes));
}

TEST_F(ViewRouting, TimerEntriesAndReservedTimersStopAfterFiring) {
    std::set<int> expected = {1000, 1001, 1002, 1003, 1004, 1007,
                              1008, 2000, 2001, 2002, 5000, 5001};
    const std::vector<int> keys = view()->TimerEntries().Keys();
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()), expected);
    const std::vector<int> reserved = view()->TimerEntries().ReservedKeys();
    EXPECT_EQ(std::set<int>(reserved.begin(), reserved.end()),
              (std::set<int>{1002, 1003, 2000, 2001, 2002}));
    view()->Timers().SetTimer(EngineTimer::StartReader, 1);
    view()->Timers().SetTimer(4321, 1);  // nobody's timer
    // The timers going inactive is all there is to observe. 4321 has no entry in the table, yet it
    // too must be stopped, or it would go on firing at its interval of 1.
    ASSERT_TRUE(SpinUntil([&] {
        return !view()->Timers().IsActive(EngineTimer::StartReader) &&
               !view()->Timers().IsActive(4321);
    }));
}

TEST_F(ViewRouting, NoticeTimersPostTheirMessages) {
    std::vector<int> got;
    view()->Messages().Fill(ViewMessage::UM_SHOW_NOTICE,
                            [&](intptr_t, intptr_t) { got.push_back(1138); });
    view()->Messages().Fill(ViewMessage::UM_CLOSE_NOTICE,
                            [&](intptr_t, intptr_t) { got.push_back(1139); });
    // Covers the whole chain: the timer fires, its entry posts a message, and the filled message
    // entry records it. The second timer is set only after the first has been recorded, which
    // fixes the order 1138, 1139.
    view()->Timers().SetTimer(ViewTimer::ShowNotice, 0);
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    view()->Timers().SetTimer(ViewTimer::CloseNotice, 1);
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<int>{1138, 1139}));
    EXPECT_FALSE(view()->Timers().IsActive(ViewTimer::ShowNotice));
}

TEST_F(ViewRouting, ButtonsSendTheirIdsAsCommands) {
    // Each number serves both as the button's control id and as its command id, which is why the
    // cast to ControlId below works.
    const int ids[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1022, 1032,
                       1033, 1035, 1058, 1059, 1060, 1061, 1062, 2000, 2004, 2025};
    std::vector<int> got;
    for (const int id : ids) {
        ASSERT_TRUE(view()->Commands().Contains(id)) << id;
        view()->Commands().Fill(id, [&got, id] { got.push_back(id); });
    }
    for (const int id : ids) {
        CBitmapButtonEx* button = view()->Button(static_cast<ControlId>(id));
        ASSERT_NE(button, nullptr) << id;
        button->show();  // drive letters are hidden until a card is found
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Compared without running the event loop, so each command has to be carried out within the
    // click itself.
    EXPECT_EQ(got, std::vector<int>(std::begin(ids), std::end(ids)));
}

TEST_F(ViewRouting, ToolButtonsReachTheToolSignals) {
    // Capture goes through UM_CAPTURE (which the card list's F10 posts too); backup and
    // manual are commands. Each reaches its signal once, and nothing else.
    std::vector<std::string> got;
    QObject::connect(view(), &CKestroUIView::captureRequested,
                     [&] { got.emplace_back("capture"); });
    QObject::connect(view(), &CKestroUIView::backupRequested, [&] { got.emplace_back("backup"); });
    QObject::connect(view(), &CKestroUIView::manualRequested, [&] { got.emplace_back("manual"); });
    QTest::mouseClick(view()->Button(ControlId::Capture), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(got.empty());  // posted, not yet handled
    // Capture has to be recorded before the next clicks, because backup and manual are not posted
    // and could otherwise overtake it.
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    QTest::mouseClick(view()->Button(ControlId::Backup), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(view()->Button(ControlId::Manual), Qt::LeftButton, {}, QPoint(5, 5));
    PostWindowMessage(view(), ListMessage::UM_CAPTURE);
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 4; }));
    EXPECT_EQ(got, (std::vector<std::string>{"capture", "backup", "manual", "capture"}));
}

TEST_F(ViewRouting, KeyboardShortcutsAndAltF4) {
    window.frame()->activateWindow();
    // Qt matches window shortcuts only in the active window, so keys sent earlier could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame()));
    std::vector<int> got;
    for (const IdNumber id :
         {ShortcutCommand::ExerciseAll, ShortcutCommand::ExerciseSpeed,
          ShortcutCommand::ExerciseSeek, ShortcutCommand::AltF4, ShortcutCommand::AltF10}) {
        // AltF10 has no entry by default, so Fill must also be able to add one.
        view()->Commands().Fill(id, [&got, id] { got.push_back(id); });
    }
    for (const Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F10}) {
        QTest::keyClick(window.frame(), key, Qt::AltModifier);
    }
    Pump();
    // In the order of the keys: F1 gives 32771, F2 32774, F3 32775, F4 32777 and F10 32778.
    EXPECT_EQ(got, (std::vector<int>{32771, 32774, 32775, 32777, 32778}));
    EXPECT_TRUE(window.frame()->isVisible());  // Alt+F4 does not close the window
}

TEST_F(ViewRouting, AShortcutHeldDownActsOnce) {
    window.frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame()));
    int got = 0;
    view()->Commands().Fill(ShortcutCommand::ExerciseAll, view(), [&got] { ++got; });
    QTest::keyPress(window.frame(), Qt::Key_F1, Qt::AltModifier);
    for (int i = 0; i < 3; ++i) {  // the keyboard's repeat while Alt+F1 is held
        // The last argument marks the event as an automatic repeat. A repeat comes as a press and
        // release pair, so three rounds add six events between the real press and the real
        // release.
        QTest::simulateEvent(window.frame(), true, Qt::Key_F1, Qt::AltModifier, QString(), true);
        QTest::simulateEvent(window.frame(), false, Qt::Key_F1, Qt::AltModifier, QString(), true);
    }
    QTest::keyRelease(window.frame(), Qt::Key_F1, Qt::AltModifier);
    Pump();
    EXPECT_EQ(got, 1);
}

TEST(ViewRoutingShortcuts, AltF4IsSwallowedWithItsDefaultEntry) {
    MainWindow window;
    window.Start();
    window.frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame()));
    // Nothing is filled in this test: AltF4 is caught by the entry the window brings along, while
    // AltF10 finds none and must be just as harmless.
    EXPECT_TRUE(window.view()->Commands().Contains(ShortcutCommand::AltF4));
    EXPECT_FALSE(window.view()->Commands().Contains(ShortcutCommand::AltF10));  // no handler at all
    QTest::keyClick(window.frame(), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(window.frame(), Qt::Key_F10, Qt::AltModifier);
    Pump();
    EXPECT_TRUE(window.frame()->isVisible());
    // Checked besides visibility, because a close that has begun need not have hidden the frame
    // yet.
    EXPECT_FALSE(window.view()->IsClosing());
}

}  // namespace
}  // namespace kestro
