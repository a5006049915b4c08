#include <gtest/gtest.h>

#include <QLabel>

#include <utility>

#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "controls/my_slider_ctrl.h"
#include "media/engine_messages.h"
#include "media/ui/video_pane.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

TEST(PlaybackAttachment, RoutesPlaybackThroughTheEngine) {
    test::MainWindow window;
    CKestroUIView* view = window.view();
    view->AttachPlayback();
    window.Start();
    ASSERT_NE(view->Playback(), nullptr);

    // The playback entries of the tables are filled.
    for (const IdNumber number :
         {EngineMessage::UM_START_READER, EngineMessage::UM_START_DECODER,
          EngineMessage::UM_SEEK_RESET, EngineMessage::UM_AUDIO_KICK, EngineMessage::UM_TEST_MODE,
          EngineMessage::UM_TELEMETRY, EngineMessage::UM_STEP_SHOWN}) {
        EXPECT_FALSE(view->Messages().IsReserved(number)) << number;
    }
    for (const IdNumber id :
         {PlaybackCommand::PlayPause, PlaybackCommand::Stop, PlaybackCommand::Next,
          PlaybackCommand::Slower, PlaybackCommand::Faster, PlaybackCommand::Back10,
          PlaybackCommand::Forward10, PlaybackCommand::ExerciseAll}) {
        EXPECT_FALSE(view->Commands().IsReserved(id)) << id;
    }
    for (const ShortcutCommand id : {ShortcutCommand::FrameBack, ShortcutCommand::FrameForward}) {
        EXPECT_FALSE(view->Commands().IsReserved(id)) << IdNumber(id);
    }
    for (const IdNumber id :
         {EngineTimer::WaitWorkers, EngineTimer::StartReader, EngineTimer::ExerciseSeek}) {
        EXPECT_FALSE(view->TimerEntries().IsReserved(id)) << id;
    }

    // The panes are the presentation's, laid out where the view puts them.
    EngineState& state = view->Playback()->state();
    for (int pane = 0; pane < kPaneCount; ++pane) {
        EXPECT_NE(dynamic_cast<VideoPane*>(view->Control(PaneControl(pane))), nullptr);
        const EdgeRect& r = view->CurrentLayout().paneRect[pane];
        EXPECT_EQ(state.paneRect(pane), (PaneRect{r.left, r.top, r.right, r.bottom})) << pane;
    }

    // Nothing plays: speed commands change nothing; stop hides the panes and rewinds.
    view->OnCommand(PlaybackCommand::Faster);
    EXPECT_EQ(state.m_speedExponent, 0);
    view->Slider(ControlId::Seek)->SetRange(0, 100);
    view->Slider(ControlId::Seek)->SetPos(40);
    view->OnCommand(PlaybackCommand::Stop);
    EXPECT_EQ(view->Slider(ControlId::Seek)->GetPos(), 0);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        EXPECT_FALSE(view->Control(PaneControl(pane))->isVisible()) << pane;
    }
    // The frame report moves the seek slider (until the telemetry display takes it over).
    PostWindowMessage(view, EngineMessage::UM_TELEMETRY, 25);
    ASSERT_TRUE(test::SpinUntil([&] { return view->Slider(ControlId::Seek)->GetPos() == 25; }));
}

// The engine asks for its "please wait" notice by name; the window words it in the user's
// language.
TEST(PlaybackAttachment, TheWaitNoticeIsInTheUsersLanguage) {
    for (const auto& [language, text] : {std::pair{kLanguageKorean, "\n\n잠시만 기다려 주세요."},
                                         std::pair{kLanguageEnglish, "\n\nPlease wait."}}) {
        test::MainWindow window(language);
        CKestroUIView* view = window.view();
        view->AttachPlayback();
        window.Start();
        PlaybackView& host = *view->Playback();
        host.ShowWaitNotice();
        ASSERT_NE(view->Boxes().NoticeBox(), nullptr);
        EXPECT_EQ(view->Boxes().NoticeBox()->Text(), QString::fromUtf8(text));
        host.CloseWaitNotice();
        EXPECT_EQ(view->Boxes().NoticeBox(), nullptr);
    }
}

}  // namespace
}  // namespace kestro
