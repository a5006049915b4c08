// The quit question, the dark message boxes and the timed notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "app/exit_box.h"
#include "app/form101.h"
#include "app/message_box_dlg.h"
#include "app/notice_boxes.h"
#include "app/view_texts.h"
#include "controls/bitmap_button_ex.h"
#include "platform/ui_language.h"
#include "tests/app/qt_gui_print.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

using test::SpinUntil;

// Runs `box` modally while `act` works on it from inside its event loop.
int RunWith(ExitBox& box, std::function<void(ExitBox&)> act) {
    // A zero timer fires once an event loop runs, so `act` starts after RunModal has opened the
    // box although it is queued before. `act` has to end the box itself, or RunModal does not
    // return and the test hangs.
    QTimer::singleShot(0, &box, [&box, act] { act(box); });
    return box.RunModal();
}

TEST(ExitBox, EnterAndEscapeDoNotCloseIt) {
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    ExitBox box(&owner);
    // Starts false so that the test also fails when the lambda never runs.
    bool openAfterKeys = false;
    const int result = RunWith(box, [&](ExitBox& b) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(&b, key);
        }
        // Read before the Cancel click: a box that Escape had cancelled might return the same
        // IDCANCEL as the click, so the result alone would not tell the two apart.
        openAfterKeys = b.isVisible();
        QTest::mouseClick(b.CancelButton(), Qt::LeftButton, {}, QPoint(20, 10));
    });
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(result, ExitBox::IDCANCEL);
}

TEST(ExitBox, OkAndCancelEndIt) {
    const struct {
        bool ok;
        int result;
    } cases[] = {{true, ExitBox::IDOK}, {false, ExitBox::IDCANCEL}};
    // A new box for either case, since a run ends with the box closed. The click point is in the
    // button's own coordinates and lies inside its 195 by 33 pixels.
    for (const auto& c : cases) {
        ExitBox box(nullptr);
        const int result = RunWith(box, [&](ExitBox& b) {
            QTest::mouseClick(c.ok ? b.OkButton() : b.CancelButton(), Qt::LeftButton, {},
                              QPoint(20, 10));
        });
        EXPECT_EQ(result, c.result);
    }
}

// The question, and below it while an export runs the line saying quitting cancels it.
TEST(ExitBox, QuestionFollowsTheLanguage) {
    // Question and note are translated independently: Japanese has its own export note but keeps
    // the English question, so one language can show both. The language without a catalogue of its
    // own texts falls back to English for the two.
    const struct {
        UiLanguage language;
        const char* question;
        const char* exportNote;
    } cases[] = {
        {kLanguageKorean, "종료하시겠습니까?",
         "내보내기가 진행 중입니다. 종료하면 내보내기가 취소되고 그 파일은 삭제됩니다."},
        {kLanguageEnglish, "Are you sure you want to quit ?",
         "An export is under way. Quitting cancels it and removes its files."},
        {kLanguageJapanese, "Are you sure you want to quit ?",
         "書き出し中です。終了すると書き出しは取り消され、そのファイルは削除されます。"},
        {kLanguageOther, "Are you sure you want to quit ?",
         "An export is under way. Quitting cancels it and removes its files."},
    };
    for (const auto& c : cases) {
        // Has to exist before the boxes are built and outlive them, because the translations are
        // in force for the lifetime of this object.
        const InterfaceTranslators texts(c.language);
        EXPECT_EQ(ExitBox(nullptr).Question(), QString::fromUtf8(c.question));
        // Without the second argument no export is assumed to be running, and the note is empty
        // rather than missing.
        EXPECT_TRUE(ExitBox(nullptr).ExportNote().isEmpty());
        const ExitBox exporting(nullptr, true);
        EXPECT_EQ(exporting.Question(), QString::fromUtf8(c.question));
        EXPECT_EQ(exporting.ExportNote(), QString::fromUtf8(c.exportNote));
    }
}

TEST(ExitBox, FormAndButtons) {
    ExitBox box(nullptr);
    // The numbers fit a base unit of 6 by 13 pixels: 262 * 6 / 4 = 393, and 110 * 13 / 8 = 178.75,
    // rounded to 179.
    EXPECT_EQ(box.size(), QSize(393, 179));  // 262 by 110 dialog units
    // The buttons fill the bottom edge: 146 + 33 = 179, the height of the box. OK covers x 0 to
    // 194, two pixels stay free, and Cancel covers 197 to 391, one short of the last column.
    EXPECT_EQ(box.OkButton()->geometry(), QRect(0, 146, 195, 33));
    EXPECT_EQ(box.CancelButton()->geometry(), QRect(197, 146, 195, 33));
    EXPECT_EQ(box.OkButton()->NormalBitmap(), Picture::DialogOkNormal);
    // Hovering shows the picture named as pressed; there is no separate hover picture in these
    // expectations.
    EXPECT_EQ(box.OkButton()->HoverBitmap(), Picture::DialogOkPressed);
    EXPECT_EQ(box.CancelButton()->NormalBitmap(), Picture::DialogCancelNormal);
    EXPECT_EQ(box.CancelButton()->HoverBitmap(), Picture::DialogCancelPressed);
    // Labels carry their control number in decimal as object name, which is how the tests reach
    // them without an accessor. A changed name makes findChild return null, hence the ASSERT
    // before the pointer is used.
    auto* question =
        box.findChild<QLabel*>(QString::number(static_cast<int>(DialogControl::ExitQuestion)));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->font().pixelSize(), 27);
    EXPECT_EQ(question->font().weight(), QFont::Black);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    // A background sample: the point is near the top left corner, well above the buttons that
    // begin at y 146.
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(0x31, 0x31, 0x31));
}

TEST(MessageBoxDlg, LoadingTextIsOneCentredLineThatFits) {
    for (const char* text : {"The item is being loaded.", "항목을 불러오고 있습니다."}) {
        // Declared before the box so that it is destroyed after it; a parent going first would
        // delete a child that lives on the stack.
        QWidget view;
        view.resize(1200, 700);
        MessageBoxDlg box(MessageBoxDlg::Form::Loading, MessageBoxDlg::Placement::Child, &view);
        box.SetText(QString::fromUtf8(text));
        // Same base unit as the quit question: 99 * 13 / 8 = 160.875, rounded to 161.
        EXPECT_EQ(box.size(), QSize(393, 161));  // 262 by 99 dialog units
        auto* label =
            box.findChild<QLabel*>(QString::number(static_cast<int>(DialogControl::BoxText)));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        // Without word wrap a line wider than the label would be cut off, so the width is measured
        // in the font the label ended up with. The lower bound of 20 pixels below keeps a text
        // from passing by being shrunk until it is unreadable.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << text;
        EXPECT_GE(label->font().pixelSize(), 20) << text;
    }
}

TEST(MessageBoxDlg, NoticeTextStartsAtTheTopWrapsAndFits) {
    for (const char* text :
         {"\n\nIt cannot be changed during playback.", "\n\n재생 중에는 변경 할 수 없습니다.",
          "\n\nPlease wait.", "\n\n잠시만 기다려 주세요."}) {
        MessageBoxDlg box(MessageBoxDlg::Form::Notice, MessageBoxDlg::Placement::OnTop, nullptr);
        // Asks for 30 pixels bold before the text is set. The checks below accept a smaller size,
        // down to 18, as long as the wrapped text fits and the weight stays bold.
        QFont bold = QApplication::font();
        bold.setPixelSize(30);
        bold.setBold(true);
        box.SetTextFont(bold);
        box.SetText(QString::fromUtf8(text));
        auto* label =
            box.findChild<QLabel*>(QString::number(static_cast<int>(DialogControl::BoxText)));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        // The height of 100000 is as good as unlimited, so the rectangle gives the height the text
        // needs when wrapped at the label's width. The two leading line breaks count as empty
        // lines and take their share of it.
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, label->width(), 100000),
                                               Qt::AlignHCenter | Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.height(), label->height()) << text;
        EXPECT_GE(label->font().pixelSize(), 18) << text;
        EXPECT_TRUE(label->font().bold());
    }
    // A box without text, so that the pixel sampled near its bottom left corner can show nothing
    // but the background.
    MessageBoxDlg box(MessageBoxDlg::Form::Notice, MessageBoxDlg::Placement::OnTop, nullptr);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, box.height() - 5), QColor(0x31, 0x31, 0x31));
}

// Counts the signals of NoticeBoxes instead of driving a player. Pause and resume raise the same
// counter: 1 means paused, 2 means paused and resumed, and 0 that playback was left alone.
class TimedNotice : public testing::Test {
  protected:
    void SetUp() override {
        view.resize(1200, 700);
        QObject::connect(&boxes, &NoticeBoxes::pauseRequested, [this] { ++playPause; });
        QObject::connect(&boxes, &NoticeBoxes::resumeRequested, [this] { ++playPause; });
        QObject::connect(&boxes, &NoticeBoxes::inputBlocked, [this](bool b) { blocked = b; });
    }
    // Members are built in this order and destroyed in reverse, so the view exists before `boxes`
    // takes its address and is still there when `boxes` goes.
    QWidget view;
    // Thirty milliseconds keep the waits for the end of a timed notice short.
    NoticeBoxes boxes{&view, &view, std::chrono::milliseconds(30)};
    int playPause = 0;
    bool blocked = false;
};

TEST_F(TimedNotice, PausesWhileShownThenResumes) {
    boxes.ShowTimedNotice(QStringLiteral("\n\nSaved."));
    ASSERT_NE(boxes.NoticeBox(), nullptr);
    EXPECT_EQ(boxes.NoticeBox()->Text(), QStringLiteral("\n\nSaved."));
    // Checked without running the event loop in between: the pause request and the input block
    // have to come from within ShowTimedNotice itself.
    EXPECT_EQ(playPause, 1);
    EXPECT_TRUE(blocked);
    boxes.ShowTimedNotice(QStringLiteral("again"));  // one at a time
    EXPECT_EQ(boxes.NoticeBox()->Text(), QStringLiteral("\n\nSaved."));
    EXPECT_EQ(playPause, 1);
    // The end of the notice depends on the event loop, which SpinUntil keeps running. By then the
    // box is gone, the second signal has come and input is free again.
    ASSERT_TRUE(SpinUntil([&] { return !boxes.TimedNoticeRunning(); }));
    EXPECT_EQ(boxes.NoticeBox(), nullptr);
    EXPECT_EQ(playPause, 2);
    EXPECT_FALSE(blocked);
}

// With a plain notice already up, the timed one neither replaces its text nor asks for a pause,
// yet its end closes that notice. No pause was requested, so no resume may follow and the counter
// stays at 0.
TEST_F(TimedNotice, ExistingNoticeIsNotPausedForButClosed) {
    boxes.ShowNotice(QStringLiteral("\n\nPlease wait."));
    boxes.ShowTimedNotice(QStringLiteral("\n\nSaved."));
    EXPECT_EQ(boxes.NoticeBox()->Text(), QStringLiteral("\n\nPlease wait."));
    EXPECT_EQ(playPause, 0);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.TimedNoticeRunning(); }));
    EXPECT_EQ(boxes.NoticeBox(), nullptr);
    EXPECT_EQ(playPause, 0);
}

// CloseNotice removes the box at once, but the counter is read after the timed notice has ended,
// so the test does not fix which of the two moments sends the resume. What matters is that
// playback is not left paused.
TEST_F(TimedNotice, ClosedEarlyStillResumes) {
    boxes.ShowTimedNotice(QStringLiteral("\n\nSaved."));
    boxes.CloseNotice();
    EXPECT_EQ(boxes.NoticeBox(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.TimedNoticeRunning(); }));
    EXPECT_EQ(playPause, 2);
}

// The Show calls return true when they open a box and false when one of that kind is already up.
// Loading box and notice are separate kinds, so both can be shown together, and AnyBoxShown turns
// false after both are closed.
TEST(NoticeBoxes, AtMostOneOfEachAndTheFirstKeepsItsText) {
    QWidget view;
    view.resize(1000, 600);
    const InterfaceTranslators korean(kLanguageKorean);
    NoticeBoxes boxes(&view, &view);
    EXPECT_TRUE(boxes.ShowLoading());
    EXPECT_EQ(boxes.LoadingBox()->Text(), QStringLiteral("항목을 불러오고 있습니다."));
    EXPECT_FALSE(boxes.ShowLoading());
    EXPECT_TRUE(boxes.ShowNotice(QStringLiteral("one")));
    EXPECT_FALSE(boxes.ShowNotice(QStringLiteral("two")));
    EXPECT_EQ(boxes.NoticeBox()->Text(), QStringLiteral("one"));
    // The notice gets the same 30 pixel bold font that the MessageBoxDlg test above sets by hand.
    EXPECT_EQ(boxes.NoticeBox()->TextFont().pixelSize(), 30);
    EXPECT_TRUE(boxes.NoticeBox()->TextFont().bold());
    EXPECT_TRUE(boxes.AnyBoxShown());
    boxes.CloseLoading();
    boxes.CloseNotice();
    EXPECT_FALSE(boxes.AnyBoxShown());
    boxes.CloseNotice();  // nothing to close
}

// ---- Texts and their translations -----------------------------------------------------------

// The shell's texts in each language: Korean with the Korean translations, the English
// texts for English, Japanese and every other language. Some are English in every language.
TEST(Texts, ShellTextsInEachLanguage) {
    // Holds functions, not strings: the texts have to be looked up anew inside the loop, while the
    // translators of that language are installed.
    const struct {
        QString (*text)();
        const char* korean;
        const char* english;
    } texts[] = {
        {&ViewTexts::ExitQuestion, "종료하시겠습니까?", "Are you sure you want to quit ?"},
        {&ViewTexts::Loading, "항목을 불러오고 있습니다.", "The item is being loaded."},
        {&ViewTexts::CannotChangeDuringPlayback, "\n\n재생 중에는 변경 할 수 없습니다.",
         "\n\nIt cannot be changed during playback."},
        {&ViewTexts::PleaseWait, "\n\n잠시만 기다려 주세요.", "\n\nPlease wait."},
        {&ViewTexts::AlreadyRunning, "The program is already running.",
         "The program is already running."},
        {&ViewTexts::Error, "Error", "Error"},
    };
    for (const UiLanguage language :
         {kLanguageKorean, kLanguageEnglish, kLanguageJapanese, kLanguageOther}) {
        // Destroyed at the end of each round, so one language leaves nothing behind for the next.
        // A catalogue is loaded even for the languages that show English texts.
        const InterfaceTranslators translators(language);
        EXPECT_FALSE(translators.Files().isEmpty()) << language;
        for (const auto& t : texts) {
            EXPECT_EQ(t.text(),
                      QString::fromUtf8(language == kLanguageKorean ? t.korean : t.english))
                << language << " " << t.english;
        }
        // The count is put into the translated sentence, at a different place in Korean than in
        // English.
        EXPECT_EQ(ViewTexts::SkippedFiles(12),
                  language == kLanguageKorean
                      ? QStringLiteral("\n\n녹화 파일 12개를 목록에 표시할 수 없습니다.")
                      : QStringLiteral("\n\n12 recording files could not be listed."));
    }
    // Without translators (before start-up has chosen): the English texts.
    EXPECT_EQ(ViewTexts::ExitQuestion(), QStringLiteral("Are you sure you want to quit ?"));
}

// Every tooltip of the main window has its Korean translation.
TEST(Texts, EveryTooltipIsTranslatedToKorean) {
    const InterfaceTranslators korean(kLanguageKorean);
    int tips = 0;
    for (const ControlSpec& spec : MainWindowControls()) {
        // Controls without a tooltip have nothing to translate, and comparing their empty text
        // would fail the check below.
        if (spec.tip[0] == '\0') {
            continue;
        }
        ++tips;
        // Qt returns the source text when a translation is missing, so a result equal to the
        // source reveals the gap.
        EXPECT_NE(TooltipText(spec), QString::fromUtf8(spec.tip)) << spec.tip;
    }
    // Keeps the test from passing when the loop found no tooltip at all.
    EXPECT_GT(tips, 0);
}

// The translator of a language is the one catalogue "kestro_<code>.qm" of the folder,
// installed while the object lives; another file of the language in the folder (a part's own
// catalogue) is not loaded, and a language without a catalogue there installs nothing.
TEST(Texts, TheOneCatalogueOfTheLanguage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"kestro_ko.qm", "other_ko.qm", "other_en.qm"}) {
        // The three files have the same Korean content, so a wrongly chosen one shows up:
        // "other_ko.qm" would appear in Files(), and "other_en.qm" would turn the English text
        // below into Korean.
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/i18n/kestro_ko.qm"), folder.filePath(name)));
    }
    {
        const InterfaceTranslators korean(kLanguageKorean, folder.path());
        EXPECT_EQ(korean.Files(), QStringList{"kestro_ko.qm"});
        EXPECT_EQ(ViewTexts::Loading(), QStringLiteral("항목을 불러오고 있습니다."));
    }
    EXPECT_EQ(ViewTexts::Loading(), QStringLiteral("The item is being loaded."));  // removed
    {
        const InterfaceTranslators english(kLanguageEnglish, folder.path());
        // The folder has a file ending in "_en.qm" but no "kestro_en.qm", so the list is empty and
        // the source text is shown.
        EXPECT_EQ(english.Files(), QStringList());
        EXPECT_EQ(ViewTexts::Loading(), QStringLiteral("The item is being loaded."));
    }
}

}  // namespace
}  // namespace kestro
