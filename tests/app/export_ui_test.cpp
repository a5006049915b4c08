// The clip export in the main window: the seek slider's In and Out marks (drawn, kept, swapped,
// cleared), the key table (which key runs which command, and where the focus may be), the
// Export command opening the dialog for the recording playing with the marks as its range or
// for a row of either list with the channels its recording holds, the progress box over the
// list column, what the window says when an export ends, and quitting during an export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/exit_box.h"
#include "app/export_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/key_help_overlay.h"
#include "app/key_table.h"
#include "app/main_frame.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/telemetry_attachment.h"
#include "app/tools_attachment.h"
#include "app/view_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/bitmap_button_ex.h"
#include "controls/my_slider_ctrl.h"
#include "controls/report_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "export/export_request.h"
#include "export/ui/export_dialog.h"
#include "export/ui/export_progress_box.h"
#include "media/engine_messages.h"
#include "platform/profile.h"
#include "telemetry/ui/map_view.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

// ---- The slider's marks -----------------------------------------------------------------

// Pixels of the slider's column `x` (top to bottom) that have `color`.
int PixelsOfColour(const QImage& image, int x, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == color) {
            ++count;
        }
    }
    return count;
}

TEST(SliderMarks, KeptInOrderClampedAndSwappedWhenTheyWouldCross) {
    CMySliderCtrl slider;
    slider.resize(400, 16);
    slider.SetRange(0, 300);
    std::vector<std::string> changes;
    QObject::connect(&slider, &CMySliderCtrl::MarksChanged, [&] { changes.push_back("c"); });

    slider.SetInMark(100);
    slider.SetOutMark(200);
    EXPECT_EQ(slider.InMark(), 100);
    EXPECT_EQ(slider.OutMark(), 200);
    // Out before In: the two swap, In is the earlier.
    slider.SetOutMark(50);
    EXPECT_EQ(slider.InMark(), 50);
    EXPECT_EQ(slider.OutMark(), 100);
    // In after Out: likewise.
    slider.SetInMark(250);
    EXPECT_EQ(slider.InMark(), 100);
    EXPECT_EQ(slider.OutMark(), 250);
    // Outside the range: clamped.
    slider.SetOutMark(1000);
    EXPECT_EQ(slider.OutMark(), 300);
    // A shorter range (another recording) keeps them inside it.
    slider.SetRange(0, 120);
    EXPECT_EQ(slider.InMark(), 100);
    EXPECT_EQ(slider.OutMark(), 120);
    slider.ClearMarks();
    EXPECT_FALSE(slider.InMark());
    EXPECT_FALSE(slider.OutMark());
    EXPECT_EQ(changes.size(), 6u);  // five marks set, one clear
    slider.ClearMarks();            // nothing to clear: no change reported
    EXPECT_EQ(changes.size(), 6u);
}

TEST(SliderMarks, PaintsTheMarksAndTintsTheRangeBetweenThem) {
    CMySliderCtrl slider;
    slider.resize(400, 16);
    slider.SetRange(0, 300);
    slider.SetPos(290);  // the thumb away from the marks
    const QImage before = slider.grab().toImage();

    slider.SetInMark(60);
    slider.SetOutMark(180);
    const QImage image = slider.grab().toImage();
    const int in = slider.XForPosition(60);
    const int out = slider.XForPosition(180);
    const int middle = (in + out) / 2;
    const int outside = slider.XForPosition(240);
    // Each mark a coloured line the height of the slider.
    EXPECT_GE(PixelsOfColour(image, in, CMySliderCtrl::InMarkColor()), slider.height() - 1);
    EXPECT_GE(PixelsOfColour(image, out, CMySliderCtrl::OutMarkColor()), slider.height() - 1);
    EXPECT_EQ(PixelsOfColour(before, in, CMySliderCtrl::InMarkColor()), 0);
    // The range tinted, the rest of the channel not.
    EXPECT_GT(PixelsOfColour(image, middle, CMySliderCtrl::RangeTint()), 0);
    EXPECT_EQ(PixelsOfColour(before, middle, CMySliderCtrl::RangeTint()), 0);
    EXPECT_EQ(PixelsOfColour(image, outside, CMySliderCtrl::RangeTint()), 0);
    EXPECT_EQ(image.pixelColor(outside, 8), before.pixelColor(outside, 8));

    slider.ClearMarks();
    EXPECT_EQ(slider.grab().toImage(), before);
}

TEST(SliderMarks, TheMenuSetsTheMarksAtTheThumbAndClearsThem) {
    CMySliderCtrl slider;
    slider.resize(400, 16);
    slider.SetRange(0, 300);
    const auto run = [&](int index) {
        std::unique_ptr<QMenu> menu(slider.CreateMarkMenu(nullptr));
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[2]->isEnabled(), slider.InMark() || slider.OutMark());
        menu->actions()[index]->trigger();
    };
    {
        std::unique_ptr<QMenu> menu(slider.CreateMarkMenu(nullptr));
        EXPECT_EQ(menu->actions()[0]->text(), "Set In");
        EXPECT_EQ(menu->actions()[1]->text(), "Set Out");
        EXPECT_EQ(menu->actions()[2]->text(), "Clear marks");
    }
    slider.SetPos(40);
    run(0);
    slider.SetPos(140);
    run(1);
    EXPECT_EQ(slider.InMark(), 40);
    EXPECT_EQ(slider.OutMark(), 140);
    run(2);
    EXPECT_FALSE(slider.InMark() || slider.OutMark());
}

// ---- The key table ------------------------------------------------------------------------

TEST(KeyTable, KeysToCommands) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<int> command;
    } cases[] = {
        {Qt::Key_I, Qt::NoModifier, IdNumber(ShortcutCommand::SetInMark)},
        {Qt::Key_O, Qt::NoModifier, IdNumber(ShortcutCommand::SetOutMark)},
        {Qt::Key_E, Qt::NoModifier, ToInt(ControlId::Export)},
        {Qt::Key_Escape, Qt::NoModifier, IdNumber(ShortcutCommand::Escape)},
        {Qt::Key_E, Qt::KeypadModifier, ToInt(ControlId::Export)},
        {Qt::Key_Space, Qt::NoModifier, ToInt(ControlId::Play)},
        {Qt::Key_Left, Qt::NoModifier, ToInt(ControlId::Back5)},
        {Qt::Key_Right, Qt::NoModifier, ToInt(ControlId::Forward5)},
        {Qt::Key_Left, Qt::ShiftModifier, ToInt(ControlId::Back10)},
        {Qt::Key_Right, Qt::ShiftModifier, ToInt(ControlId::Forward10)},
        {Qt::Key_Left, Qt::ControlModifier, std::nullopt},
        {Qt::Key_BracketLeft, Qt::NoModifier, ToInt(ControlId::Slower)},
        {Qt::Key_BracketRight, Qt::ShiftModifier, ToInt(ControlId::Faster)},  // some layouts
        {Qt::Key_PageUp, Qt::NoModifier, ToInt(ControlId::Prev)},
        {Qt::Key_PageDown, Qt::NoModifier, ToInt(ControlId::Next)},
        {Qt::Key_Home, Qt::NoModifier, IdNumber(ShortcutCommand::RecordingStart)},
        {Qt::Key_Comma, Qt::NoModifier, IdNumber(ShortcutCommand::FrameBack)},
        {Qt::Key_Period, Qt::NoModifier, IdNumber(ShortcutCommand::FrameForward)},
        {Qt::Key_Period, Qt::ShiftModifier, IdNumber(ShortcutCommand::FrameForward)},  // AZERTY
        {Qt::Key_Comma, Qt::ControlModifier, std::nullopt},
        {Qt::Key_1, Qt::NoModifier, IdNumber(ShortcutCommand::ShowChannel1)},
        {Qt::Key_4, Qt::KeypadModifier, IdNumber(ShortcutCommand::ShowChannel4)},
        {Qt::Key_3, Qt::ShiftModifier, IdNumber(ShortcutCommand::ShowChannel3)},  // AZERTY
        {Qt::Key_0, Qt::NoModifier, IdNumber(ShortcutCommand::ShowAllPanes)},
        {Qt::Key_5, Qt::NoModifier, std::nullopt},
        {Qt::Key_F, Qt::NoModifier, IdNumber(ShortcutCommand::FullScreen)},
        {Qt::Key_F, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_S, Qt::NoModifier, ToInt(ControlId::Capture)},
        {Qt::Key_M, Qt::NoModifier, ToInt(ControlId::Mute)},
        {Qt::Key_Up, Qt::NoModifier, IdNumber(ShortcutCommand::VolumeUp)},
        {Qt::Key_Down, Qt::NoModifier, IdNumber(ShortcutCommand::VolumeDown)},
        {Qt::Key_I, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_E, Qt::ControlModifier, std::nullopt},
        {Qt::Key_F4, Qt::AltModifier, std::nullopt},  // the frame's shortcut, not the table's
        {Qt::Key_X, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<IdNumber> command = CommandForKey(c.key, c.modifiers);
        EXPECT_EQ(command ? std::optional<int>(int(*command)) : std::nullopt, c.command)
            << c.key << " " << c.modifiers.toInt();
    }
    // Every key once.
    for (size_t i = 0; i < KeyBindings().size(); ++i) {
        for (size_t j = i + 1; j < KeyBindings().size(); ++j) {
            EXPECT_FALSE(KeyBindings()[i].key == KeyBindings()[j].key &&
                         KeyBindings()[i].modifiers == KeyBindings()[j].modifiers);
        }
    }
}

// Real key presses in the main window: the table's key runs its command whichever child has
// the focus, and none while the focus is in a dialog's text field (or on the dialog itself).
TEST(KeyTable, WhereverTheFocusIsInTheWindowButNotInADialog) {
    test::MainWindow window;
    CKestroUIView& view = *window.view();
    view.AttachCards();
    view.AttachTelemetry();
    window.Start();
    QObject owner;
    std::vector<int> ran;
    for (const KeyBinding& binding : KeyBindings()) {
        const int command = binding.command;
        view.Commands().Fill(binding.command, &owner, [&ran, command] { ran.push_back(command); });
    }

    QDialog dialog(&view);
    auto* field = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);

    CReportCtrl* list = view.Cards()->CardPanel().List();
    CReportCtrl* pcList = view.Cards()->PcPanel().List();
    QWidget* slider = view.Slider(ControlId::Seek);
    QWidget* map = &view.Telemetry()->map();
    const struct {
        const char* where;
        QWidget* receiver;
        bool acts;
    } places[] = {
        {"card list", list, true},     {"PC list", pcList, true},
        {"seek slider", slider, true}, {"map", map, true},
        {"view", &view, true},         {"dialog's text field", field, false},
        {"dialog", &dialog, false},
    };
    dialog.show();
    for (const auto& place : places) {
        for (const KeyBinding& binding : KeyBindings()) {
            ran.clear();
            QTest::keyClick(place.receiver, static_cast<Qt::Key>(binding.key), binding.modifiers);
            test::Pump();
            if (place.acts) {
                EXPECT_EQ(ran, std::vector<int>{int(binding.command)})
                    << place.where << " " << binding.key;
            } else {
                EXPECT_TRUE(ran.empty()) << place.where << " " << binding.key;
            }
        }
    }
    // A key held down: frame steps and volume act with every repeat, the others once.
    dialog.hide();
    const struct {
        Qt::Key key;
        int command;
        bool repeats;
    } held[] = {
        {Qt::Key_Period, IdNumber(ShortcutCommand::FrameForward), true},
        {Qt::Key_Comma, IdNumber(ShortcutCommand::FrameBack), true},
        {Qt::Key_Up, IdNumber(ShortcutCommand::VolumeUp), true},
        {Qt::Key_Space, ToInt(ControlId::Play), false},
        {Qt::Key_Right, ToInt(ControlId::Forward5), false},
    };
    for (const auto& h : held) {
        ran.clear();
        QTest::keyPress(list, h.key);
        for (int repeat = 0; repeat < 3; ++repeat) {
            QKeyEvent again(QEvent::KeyPress, h.key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(list, &again);
        }
        QTest::keyRelease(list, h.key);
        test::Pump();
        EXPECT_EQ(ran, std::vector<int>(h.repeats ? 4 : 1, h.command)) << h.key;
    }
    // Typed into the dialog's field, the letters stay there.
    dialog.show();
    field->clear();
    QTest::keyClicks(field, "io");
    EXPECT_EQ(field->text(), "io");
    // A text field in the main window itself takes its letters too.
    auto* ownField = new QLineEdit(&view);
    ran.clear();
    QTest::keyClick(ownField, Qt::Key_E);
    EXPECT_TRUE(ran.empty());
    delete ownField;
}

// F puts the video area alone on the whole screen; Esc leaves it first and clears the marks
// only when pressed again. Double click keeps its meaning (one pane alone).
TEST(KeyTable, FullScreenVideoAreaWithFLeftWithEsc) {
    test::MainWindow window;
    CKestroUIView& view = *window.view();
    window.Start({1280, 800});
    QObject owner;
    int cleared = 0;
    view.Commands().Fill(ShortcutCommand::ClearMarks, &owner, [&] { ++cleared; });
    QWidget* list = view.Control(ControlId::Tab);
    QWidget* play = view.Control(ControlId::Play);
    const EdgeRect normalArea = view.VideoArea();
    ASSERT_TRUE(play->isVisible());

    QTest::keyClick(view.Slider(ControlId::Seek), Qt::Key_F);
    test::Pump();
    ASSERT_TRUE(test::SpinUntil([&] { return window.frame()->isFullScreen(); }));
    test::Pump();
    EXPECT_TRUE(view.VideoFullScreen());
    EXPECT_EQ(view.VideoArea().toQRect(), view.rect());
    EXPECT_EQ(view.Control(PaneControl(3))->geometry().bottomRight(), view.rect().bottomRight());
    EXPECT_FALSE(play->isVisible());
    EXPECT_FALSE(list->isVisible());

    QTest::keyClick(&view, Qt::Key_Escape);
    test::Pump();
    ASSERT_TRUE(test::SpinUntil([&] { return !window.frame()->isFullScreen(); }));
    test::Pump();
    EXPECT_FALSE(view.VideoFullScreen());
    EXPECT_EQ(cleared, 0);  // this Esc only left the full screen
    EXPECT_EQ(view.VideoArea(), normalArea);
    EXPECT_TRUE(play->isVisible());
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(cleared, 1);

    // F again and F once more: in and out without Esc.
    QTest::keyClick(&view, Qt::Key_F);
    ASSERT_TRUE(test::SpinUntil([&] { return window.frame()->isFullScreen(); }));
    QTest::keyClick(&view, Qt::Key_F);
    ASSERT_TRUE(test::SpinUntil([&] { return !window.frame()->isFullScreen(); }));
    EXPECT_TRUE(play->isVisible());
    EXPECT_EQ(cleared, 1);
}

// Up and Down move the volume slider a page and the output volume with it; Up unmutes.
TEST(KeyTable, VolumeKeysStepTheSlider) {
    test::MainWindow window;
    CKestroUIView& view = *window.view();
    window.Start({1280, 800});
    CMySliderCtrl* volume = view.Slider(ControlId::Volume);
    volume->SetPos(50);
    const int page = volume->GetPageSize();
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(volume->GetPos(), 50 - page);
    EXPECT_EQ(view.Volume().Word(), OutputVolume::WordForPosition(50 - page));
    QTest::keyClick(view.Slider(ControlId::Seek), Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(volume->GetPos(), std::min(50 + page, 100));
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(&view, Qt::Key_Up);
    }
    EXPECT_EQ(volume->GetPos(), 100);
    QTest::keyClick(&view, Qt::Key_M);
    EXPECT_TRUE(view.Mute().IsMuted());
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_FALSE(view.Mute().IsMuted());
}

// ? opens the key help: the table's keys and what they do in the interface language, made
// from the table; any key or click closes it and runs nothing.
TEST(KeyHelp, ListsTheKeyTableInTheInterfaceLanguage) {
    const struct {
        UiLanguage language;
        const char* title;
        const char* space;
        const char* fullScreen;
        const char* escape;
    } cases[] = {
        {kLanguageKorean, "키보드 단축키", "스페이스\t재생/일시정지",
         "F\t영상 전체 화면 (다시 누르면 해제)", "Esc\t전체 화면 해제, 아니면 지점 지우기"},
        {kLanguageJapanese, "キーボードのキー", "スペース\t再生/一時停止",
         "F\t映像の全画面表示 (もう一度で解除)", "Esc\t全画面の解除、または開始点と終了点の消去"},
        {kLanguageEnglish, "Keyboard keys", "Space\tPlay or pause",
         "F\tFull-screen video (and back)", "Esc\tLeave full screen, else clear the marks"},
    };
    for (const auto& c : cases) {
        test::MainWindow window(c.language);
        CKestroUIView& view = *window.view();
        window.Start({1280, 800});
        QObject owner;
        std::vector<int> ran;
        for (const KeyBinding& binding : KeyBindings()) {
            if (binding.command != IdNumber(ShortcutCommand::KeyHelp)) {
                const int command = binding.command;
                view.Commands().Fill(binding.command, &owner,
                                     [&ran, command] { ran.push_back(command); });
            }
        }
        QTest::keyClick(view.Slider(ControlId::Seek), Qt::Key_Question, Qt::ShiftModifier);
        ASSERT_NE(view.KeyHelp(), nullptr);
        ASSERT_TRUE(view.KeyHelp()->IsOpen());
        EXPECT_EQ(view.KeyHelp()->geometry(), view.rect());
        const QStringList lines = view.KeyHelp()->Lines();
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(KeyBindings().size() + 2));
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.title));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.space))) << c.space;
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.fullScreen))) << c.fullScreen;
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.escape))) << c.escape;
        // Every key of the table is listed, in its order, with a translated description.
        for (size_t i = 0; i < KeyBindings().size(); ++i) {
            EXPECT_TRUE(lines[qsizetype(i) + 1].startsWith(KeyLabel(KeyBindings()[i]) + '\t'));
            if (c.language == kLanguageKorean) {
                EXPECT_NE(KeyDescription(KeyBindings()[i]),
                          QString::fromUtf8(KeyBindings()[i].description));
            }
        }
        // A key of the table closes it and does nothing else; so does a click.
        QTest::keyClick(&view, Qt::Key_Space);
        EXPECT_FALSE(view.KeyHelp()->IsOpen());
        EXPECT_TRUE(ran.empty());
        QTest::keyClick(&view, Qt::Key_Question);
        ASSERT_TRUE(view.KeyHelp()->IsOpen());
        QTest::mouseClick(view.KeyHelp(), Qt::LeftButton);
        EXPECT_FALSE(view.KeyHelp()->IsOpen());
        QTest::keyClick(&view, Qt::Key_Space);  // closed: the key acts again
        EXPECT_EQ(ran, std::vector<int>{ToInt(ControlId::Play)});
    }
}

// ---- The export attachment in the window --------------------------------------------------

class ExportWindow : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_card = m_dir.filePath(QStringLiteral("card"));
        ASSERT_TRUE(
            test::WriteCardgenCard(m_card, "--event 2 --drive 1 --seconds 4 --size 160x90"));
        // The dialog's folder: one of the test's own.
        m_out = m_dir.filePath(QStringLiteral("exports"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        QSettings(m_dir.filePath(QStringLiteral("Kestro.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("Export/folder"), m_out);
        m_profile = std::make_unique<Profile>(m_dir.filePath(QStringLiteral("Kestro.conf")));
        m_frame = test::OpenCardWindow(m_card, *m_profile,
                                       [](CKestroUIView& view) { view.AttachTools(); });
        ASSERT_NE(view()->Tools(), nullptr);
        ASSERT_TRUE(test::SpinUntil(
            [&] { return panel().RowCount() >= 3 && panel().CardListReady(); }, 60000));
        ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    }
    void TearDown() override {
        m_frame.reset();
        m_profile.reset();
    }

    CKestroUIView* view() const { return m_frame->View(); }
    CardListPanel& panel() const { return view()->Cards()->CardPanel(); }
    CMySliderCtrl& seek() const { return *view()->Slider(ControlId::Seek); }
    ExportAttachment& clip() const { return view()->Tools()->exportClip(); }

    // Plays row `row` and waits until the slider has moved past `frames`.
    void PlayRow(int row, int frames) {
        PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, row, panel().RowData(row));
        ASSERT_TRUE(test::SpinUntil(
            [&] { return view()->Playback()->state().m_playbackRunning.load(); }, 30000));
        ASSERT_TRUE(test::SpinUntil([&] { return seek().GetPos() > frames; }, 30000));
    }

    // Runs `open` and answers the Export dialog it shows with `answer` (Cancel when none);
    // the dialog's state when it came up.
    struct Shown {
        bool shown = false;
        ExportRequest request;
        QString clipName;
        uint8_t channelsShown = 0;  // bit c: the box of channel c is shown
    };
    Shown OpenDialog(const std::function<void()>& open,
                     const std::function<void(ExportDialog&)>& answer = {}) {
        Shown shown;
        QTimer::singleShot(50, [&] {
            if (auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget())) {
                shown.shown = true;
                shown.request = dialog->Request();
                shown.clipName = dialog->ClipName();
                for (int c = 0; c < 4; ++c) {
                    if (dialog->ChannelBox(c)->isVisible()) {
                        shown.channelsShown |= static_cast<uint8_t>(1u << c);
                    }
                }
                if (answer) {
                    answer(*dialog);
                } else {
                    dialog->reject();
                }
            }
        });
        open();
        return shown;
    }
    // The dialog answered with a composite export of the whole recording at 1920 x 1080 (long
    // enough to be under way for a while).
    static void ExportLongComposite(ExportDialog& dialog) {
        dialog.ModeBox()->setCurrentIndex(1);
        dialog.SizeBox()->setCurrentIndex(1);
        dialog.ExportButton()->click();
    }
    // Names in the export folder, hidden ones too.
    QStringList ExportedNames() const {
        return QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_card;
    QString m_out;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(ExportWindow, KeysSetTheMarksAtThePositionAndEscOrANewRecordingClearsThem) {
    PlayRow(0, 10);
    CReportCtrl* list = panel().List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_I);
    ASSERT_TRUE(seek().InMark());
    const int in = *seek().InMark();
    EXPECT_GT(in, 10);
    ASSERT_TRUE(test::SpinUntil([&] { return seek().GetPos() > in + 5; }, 30000));
    const int beforeOut = seek().GetPos();
    QTest::keyClick(&seek(), Qt::Key_O);
    ASSERT_TRUE(seek().OutMark());
    EXPECT_GE(*seek().OutMark(), beforeOut);
    EXPECT_GT(*seek().OutMark(), in);
    EXPECT_LE(*seek().OutMark(), seek().GetPos());

    // Esc clears them.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(seek().InMark() || seek().OutMark());

    // A new recording clears them too.
    QTest::keyClick(list, Qt::Key_I);
    ASSERT_TRUE(seek().InMark());
    PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 1, panel().RowData(1));
    ASSERT_TRUE(test::SpinUntil([&] { return !seek().InMark(); }, 30000));
}

// `.` and `,` step the playing recording frame by frame: the first pauses, each moves the
// engine's stepper and the slider by one frame.
TEST_F(ExportWindow, PeriodAndCommaStepFrameByFrame) {
    PlayRow(0, 10);
    PlaybackEngine& engine = view()->Playback()->engine();
    CReportCtrl* list = panel().List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Period);
    EXPECT_TRUE(engine.userPaused());
    ASSERT_TRUE(test::SpinUntil([&] { return engine.steps().stepperPosition() >= 0; }, 30000));
    const int first = engine.steps().stepperPosition();
    ASSERT_TRUE(test::SpinUntil([&] { return seek().GetPos() == first; }, 30000));
    QTest::keyClick(&seek(), Qt::Key_Comma);
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            return engine.steps().stepperPosition() == first - 1 && seek().GetPos() == first - 1;
        },
        30000));
    QTest::keyClick(list, Qt::Key_Period);
    test::Pump();
    QTest::keyClick(list, Qt::Key_Period);
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            return engine.steps().stepperPosition() == first + 1 && seek().GetPos() == first + 1;
        },
        30000));
    EXPECT_TRUE(engine.userPaused());
}

TEST_F(ExportWindow, ExportOpensTheDialogForThePlayingRecordingWithTheMarksAsItsRange) {
    PlayRow(0, 20);
    const std::optional<RecordingEntry> entry =
        view()->Cards()->CardEntry(view()->Playback()->engine().currentEntry());
    ASSERT_TRUE(entry);
    const std::optional<std::string> path = view()->Cards()->Catalogue().FindEntryPath(*entry);
    ASSERT_TRUE(path);
    const int rate = view()->Playback()->engine().frameRate();
    ASSERT_GT(rate, 0);

    seek().SetInMark(15);
    seek().SetOutMark(45);
    // Key E, with the focus in the list.
    panel().List()->setFocus();
    const Shown byKey = OpenDialog([&] { QTest::keyClick(panel().List(), Qt::Key_E); });
    ASSERT_TRUE(byKey.shown);
    EXPECT_EQ(byKey.request.sourcePath, *path);
    EXPECT_DOUBLE_EQ(byKey.request.fromSec, 15.0 / rate);
    EXPECT_DOUBLE_EQ(byKey.request.toSec, 45.0 / rate);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}_[EINPT]_clip\\.mp4$"))
                    .match(byKey.clipName)
                    .hasMatch())
        << byKey.clipName.toStdString();
    EXPECT_EQ(byKey.clipName.toStdString(), ProposedClipName(*path));

    // The Export button, without marks: the whole recording.
    seek().ClearMarks();
    const Shown byButton = OpenDialog([&] {
        QTest::mouseClick(view()->Button(ControlId::Export), Qt::LeftButton, {}, QPoint(5, 5));
    });
    ASSERT_TRUE(byButton.shown);
    EXPECT_EQ(byButton.request.sourcePath, *path);
    EXPECT_EQ(byButton.request.fromSec, kRangeOpen);
    EXPECT_EQ(byButton.request.toSec, kRangeOpen);
    // Playback went on.
    EXPECT_TRUE(view()->Playback()->state().m_playbackRunning.load());
}

// The list's menu exports the row chosen there; the marks of the recording playing do not
// apply to another one.
TEST_F(ExportWindow, TheListMenuExportsItsRowWithoutAnotherRecordingsMarks) {
    PlayRow(0, 5);
    seek().SetInMark(3);
    seek().SetOutMark(5);
    std::unique_ptr<QMenu> menu(panel().CreateRowMenu(2));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Export clip…"));
    EXPECT_EQ(panel().FirstSelectedRow(), 2);
    const std::optional<RecordingEntry> entry = view()->Cards()->CardEntry(panel().RowData(2));
    ASSERT_TRUE(entry);
    const std::optional<std::string> path = view()->Cards()->Catalogue().FindEntryPath(*entry);
    ASSERT_TRUE(path);
    const Shown shown = OpenDialog([&] { menu->actions()[0]->trigger(); });
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.request.sourcePath, *path);
    EXPECT_EQ(shown.request.fromSec, kRangeOpen);
    EXPECT_EQ(shown.request.toSec, kRangeOpen);
    // No menu where there is no row.
    EXPECT_EQ(panel().CreateRowMenu(-1), nullptr);
}

// A row never played has no channel inventory in the list: the dialog reads the
// recording's header and offers (and ticks) only the channels it holds.
// While a trip plays as one, the marks stay as it plays on into its next recording: their
// places on the trip's slider do not move, and the export takes them in the frames of the
// recording playing (an In in the recording before is its start).
TEST_F(ExportWindow, TheMarksStayWhileTheTripPlaysOn) {
    CardListPanel& list = panel();
    list.SetTripView(true);
    emit list.ListViewChosen(true);
    // The drive (its row and three recordings), then the parking period.
    ASSERT_TRUE(test::SpinUntil([&] { return list.RowCount() == 6 && list.IsTripRow(0); }));
    const int first = list.RowData(1);
    const int second = list.RowData(2);
    PlaybackEngine& engine = view()->Playback()->engine();
    PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 0, list.RowData(0));
    ASSERT_TRUE(test::SpinUntil(
        [&] { return engine.currentEntry() == first && seek().GetPos() > 10; }, 30000));
    const int rate = engine.frameRate();
    ASSERT_GT(rate, 0);
    const int frames = 4 * rate;  // of each recording
    list.List()->setFocus();
    QTest::keyClick(list.List(), Qt::Key_I);
    ASSERT_TRUE(seek().InMark());
    const int in = *seek().InMark();
    EXPECT_LT(in, frames);

    // Played on into the second recording, without a stop.
    ASSERT_TRUE(test::SpinUntil(
        [&] { return engine.currentEntry() == second && seek().GetPos() > frames + 10; }, 30000));
    EXPECT_EQ(seek().InMark(), in);
    QTest::keyClick(list.List(), Qt::Key_O);
    ASSERT_TRUE(seek().OutMark());
    const int out = *seek().OutMark();
    EXPECT_GT(out, frames);
    EXPECT_EQ(seek().InMark(), in);

    const Shown shown = OpenDialog([&] { QTest::keyClick(list.List(), Qt::Key_E); });
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.request.fromSec, 0.0);
    EXPECT_DOUBLE_EQ(shown.request.toSec, static_cast<double>(out - frames) / rate);
}

TEST_F(ExportWindow, AnUnplayedRowOffersTheChannelsItsRecordingHolds) {
    std::unique_ptr<QMenu> menu(panel().CreateRowMenu(1));
    ASSERT_TRUE(menu);
    const Shown shown = OpenDialog([&] { menu->actions()[0]->trigger(); });
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.channelsShown, 0b0011);  // cardgen's two channels
    EXPECT_EQ(shown.request.channelMask, 0b0011);
}

// A file of the PC list whose name is not UTF-8, never played: exported under its own name
// (the bytes from the list to the files), with the channels it holds.
TEST_F(ExportWindow, APcFileWhoseNameIsNotUtf8IsExportedUnderItsOwnName) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(m_card.toStdString()) / "pc";
    const fs::path out(m_out.toStdString());
    // QTemporaryDir cannot remove names that are not UTF-8: these go first.
    struct Remover {
        std::vector<fs::path> paths;
        ~Remover() {
            for (const fs::path& path : paths) {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        }
    } remover{{folder, out}};
    fs::create_directory(folder);
    const std::string base = "\xff\xfe_20261130";
    for (const auto& entry : fs::directory_iterator(fs::path(m_card.toStdString()) / "EVENT")) {
        if (entry.path().extension() == ".CDR") {
            fs::copy_file(entry.path(), folder / (base + ".CDR"));
            break;
        }
    }
    ASSERT_TRUE(fs::exists(folder / (base + ".CDR")));

    PcBrowserPanel& pc = view()->Cards()->PcPanel();
    QTest::mouseClick(view()->Tab(), Qt::LeftButton, {}, view()->Tab()->GetItemRect(1).center());
    ASSERT_TRUE(test::SpinUntil([&] { return pc.isVisible() && pc.ListingComplete(); }));
    const auto open = [&](const std::string& name) {
        for (int row = 0; row < pc.RowCount(); ++row) {
            if (pc.RowName(row).find(name) != std::string::npos) {
                pc.SelectRow(row);
                pc.OnDoubleClick();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(open(QDir(m_card).absolutePath().toStdString()));
    ASSERT_TRUE(test::SpinUntil([&] { return pc.ListingComplete() && !pc.AtDriveList(); }));
    ASSERT_TRUE(open("pc"));
    ASSERT_TRUE(test::SpinUntil([&] { return pc.ListingComplete() && pc.BrowseDepth() == 2; }));
    int fileRow = -1;
    for (int row = 0; row < pc.RowCount(); ++row) {
        if (pc.RowName(row) == base + ".CDR") {
            fileRow = row;
        }
    }
    ASSERT_GE(fileRow, 0);
    std::unique_ptr<QMenu> menu(pc.CreateRowMenu(fileRow));
    ASSERT_TRUE(menu);
    const Shown shown =
        OpenDialog([&] { menu->actions()[0]->trigger(); },
                   [](ExportDialog& dialog) {
                       dialog.ModeBox()->setCurrentIndex(0);  // one file per channel
                       dialog.ExportButton()->click();
                   });
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(fs::path(shown.request.sourcePath), folder / (base + ".CDR"));
    EXPECT_EQ(shown.channelsShown, 0b0011);
    ASSERT_TRUE(test::SpinUntil([&] { return clip().LastResult().has_value(); }, 120000));
    const ExportResult result = *clip().LastResult();
    ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    for (const std::string& name : {base + "_ch0.mp4", base + "_ch1.mp4", base + ".gpx"}) {
        EXPECT_GT(fs::file_size(out / name), 0u) << name;
    }
}

// The box sits over the list column; a cancel says so in a passing notice, an export that
// ended with a warning (a recording that breaks off) in a timed one.
TEST_F(ExportWindow, TheBoxSitsOverTheListsAndTheEndOfAnExportIsTold) {
    const Shown shown = OpenDialog([&] { view()->OnCommand(ControlId::Export); },
                                   [](ExportDialog& dialog) { ExportLongComposite(dialog); });
    ASSERT_TRUE(shown.shown);
    ExportProgressBox* box = clip().ProgressBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->Running());
    const QWidget* column = view()->Control(ControlId::Tab);
    const QRect columnRect(column->mapToGlobal(QPoint(0, 0)), column->size());
    EXPECT_TRUE(columnRect.contains(box->frameGeometry().center()))
        << box->frameGeometry().x() << "," << box->frameGeometry().y();
    QTest::mouseClick(box->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::SpinUntil([&] { return clip().LastResult().has_value(); }, 120000));
    EXPECT_EQ(clip().LastResult()->status, ExportStatus::Cancelled);
    test::Pump();
    EXPECT_EQ(view()->NoticeText(), QStringLiteral("Export cancelled"));
    EXPECT_TRUE(ExportedNames().isEmpty());

    ExportResult cut;
    cut.files = {"/x/clip.mp4"};
    cut.warning = "the recording breaks off after 179 of the 300 pictures; exported up to 0:05.9";
    emit box->Finished(cut);
    test::Pump();
    EXPECT_TRUE(view()->NoticeText().contains(QString::fromStdString(cut.warning)))
        << view()->NoticeText().toStdString();
}

// Quitting while an export runs: the question says so, and OK cancels the export (its files
// removed, its thread joined) before the window goes.
TEST_F(ExportWindow, QuittingDuringAnExportSaysSoAndRemovesItsFiles) {
    const Shown shown = OpenDialog([&] { view()->OnCommand(ControlId::Export); },
                                   [](ExportDialog& dialog) { ExportLongComposite(dialog); });
    ASSERT_TRUE(shown.shown);
    ASSERT_TRUE(clip().ExportRunning());
    QString note;
    QTimer::singleShot(50, [&] {
        if (auto* question = qobject_cast<ExitBox*>(QApplication::activeModalWidget())) {
            note = question->ExportNote();
            question->OkButton()->click();
        }
    });
    view()->OnCommand(ControlId::Close);
    EXPECT_EQ(note,
              QStringLiteral("An export is under way. Quitting cancels it and removes its files."));
    EXPECT_TRUE(view()->TornDown());
    EXPECT_TRUE(ExportedNames().isEmpty()) << ExportedNames().join(' ').toStdString();
}

}  // namespace
}  // namespace kestro
