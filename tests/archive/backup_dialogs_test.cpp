// The backup's target folder dialog (BackupFolderDialog) and its progress box as real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "archive/ui/backup_folder_dialog.h"
#include "archive/ui/backup_progress_box.h"
#include "archive/ui/backup_texts.h"
#include "controls/bitmap_button_ex.h"
#include "platform/ui_language.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

namespace kestro {
namespace {

// Copies run on their worker; a loaded machine may take a while.
constexpr int kCopyWaitMs = 20000;

// Runs the dialog modally while `act` works on it from inside its event loop.
int RunWith(BackupFolderDialog& dialog, const std::function<void(BackupFolderDialog&)>& act) {
    // The zero timer has to be armed before RunModal, which blocks; it fires once the modal loop
    // runs. `act` is held by copy, and it must end the dialog itself or RunModal does not return.
    QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
    return dialog.RunModal();
}

// The point is in the button's own coordinates, near its top left corner, so a button clicked here
// must be larger than 5 pixels each way.
void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(DownloadDialog, FormControlsAndColours) {
    BackupFolderDialog dialog(nullptr, QStringLiteral("/home/me/Blackbox"));
    // 262 * 1.5 is 393, and 83 * 1.625 is 134.875, which is rounded up to 135.
    EXPECT_EQ(dialog.size(), QSize(393, 135));  // 262 by 83 dialog units
    EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Target folder :"));
    EXPECT_EQ(dialog.Label()->objectName(), QStringLiteral("1073"));
    EXPECT_EQ(dialog.FolderEdit()->objectName(), QStringLiteral("1072"));
    EXPECT_EQ(dialog.PickButton()->objectName(), QStringLiteral("1637"));
    EXPECT_EQ(dialog.PickButton()->text(), QStringLiteral("..."));
    EXPECT_FALSE(dialog.PickButton()->autoDefault()) << "Enter must not open the picker";
    EXPECT_EQ(dialog.OkButton()->NormalBitmap(), Picture::DialogOkNormal);
    EXPECT_EQ(dialog.OkButton()->HoverBitmap(), Picture::DialogOkPressed);
    EXPECT_EQ(dialog.CancelButton()->NormalBitmap(), Picture::DialogCancelNormal);
    EXPECT_EQ(dialog.CancelButton()->HoverBitmap(), Picture::DialogCancelPressed);
    // The two buttons close the dialog's lower edge: 102 + 33 is the full height of 135. OK covers
    // columns 0 to 194 and Cancel 197 to 391, which leaves a gap of two columns between them.
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(0, 102, 195, 33));
    EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(197, 102, 195, 33));

    // grab() renders the widget and its children into a pixmap, so the colours can be read
    // although the dialog is never shown.
    const QImage picture = dialog.grab().toImage();
    EXPECT_EQ(picture.pixel(200, 5), qRgb(0x31, 0x31, 0x31)) << "dialog background";
    const QRect pick = dialog.PickButton()->geometry();
    // Three pixels in from the left and bottom edges, clear of the border and of the centred dots.
    EXPECT_EQ(picture.pixel(pick.left() + 3, pick.bottom() - 3), qRgb(0x31, 0x31, 0x31))
        << "face of the ... button";
    // Its text is white.
    bool white = false;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops. Any grey above 200 counts, because smoothed glyph edges need not reach full
    // white.
    for (int y = pick.top(); y <= pick.bottom() && !white; ++y) {
        for (int x = pick.left(); x <= pick.right() && !white; ++x) {
            white = qGray(picture.pixel(x, y)) > 200;
        }
    }
    EXPECT_TRUE(white);
}

TEST(DownloadDialog, ThePickedFolderStaysForTheNextBackup) {
    QString answer;
    QStringList starts;
    BackupFolderDialog dialog(nullptr, QStringLiteral("/home/me/Blackbox"),
                              [&](QWidget*, const QString& start) {
                                  starts << start;
                                  return answer;
                              });
    // First opening: the default folder.
    int result = RunWith(dialog, [](BackupFolderDialog& d) { Click(d.OkButton()); });
    EXPECT_EQ(result, BackupFolderDialog::IDOK);
    EXPECT_EQ(dialog.FolderText(), QStringLiteral("/home/me/Blackbox"));

    // A cancelled picker changes nothing; a picked folder is taken and shown.
    result = RunWith(dialog, [&](BackupFolderDialog& d) {
        // An empty answer is how a picker reports that it was cancelled.
        answer.clear();
        Click(d.PickButton());
        EXPECT_FALSE(d.m_folderChosen);
        EXPECT_EQ(d.FolderText(), QStringLiteral("/home/me/Blackbox"));
        answer = QStringLiteral("/mnt/saves/");
        Click(d.PickButton());
        // The dialog drops the trailing slash: "/mnt/saves/" is kept and shown as "/mnt/saves".
        EXPECT_EQ(d.FolderText(), QStringLiteral("/mnt/saves"));
        // Cancel ends this opening after the pick, so the next opening shows that a pick outlives
        // a cancelled dialog.
        Click(d.CancelButton());
    });
    EXPECT_EQ(result, BackupFolderDialog::IDCANCEL);
    // Both starts are the default folder, since the second click came before its own answer was
    // taken. The dialog adds the slash for the picker, although the text it shows has none.
    EXPECT_EQ(starts, QStringList({"/home/me/Blackbox/", "/home/me/Blackbox/"}));

    // The next opening proposes the picked folder; the picker starts in it with a "/".
    result = RunWith(dialog, [](BackupFolderDialog& d) {
        EXPECT_EQ(d.FolderText(), QStringLiteral("/mnt/saves"));
        // `answer` still holds "/mnt/saves/", so picking again leaves the folder as it was.
        Click(d.PickButton());
        Click(d.OkButton());
    });
    EXPECT_EQ(result, BackupFolderDialog::IDOK);
    EXPECT_EQ(starts.last(), QStringLiteral("/mnt/saves/"));
    EXPECT_EQ(dialog.m_targetFolder, QStringLiteral("/mnt/saves"));
    EXPECT_TRUE(dialog.m_folderChosen);
}

TEST(DownloadDialog, EscapeEndsWithoutACopy) {
    BackupFolderDialog dialog(nullptr, QStringLiteral("/tmp"));
    EXPECT_EQ(RunWith(dialog, [](BackupFolderDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }),
              BackupFolderDialog::IDCANCEL);
}

// A write that takes its time, so the copy is still running when the test acts.
CopyFileOps SlowWrites() {
    // Only the write step is replaced; the other operations remain the system's, so these copies
    // still create and remove real files.
    CopyFileOps ops = SystemCopyFileOps();
    ops.write = [](int fd, const void* data, size_t size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The write comes last so that its result and errno reach the copy engine untouched by the
        // sleep.
        return ::write(fd, data, size);
    };
    return ops;
}

class ProgressBox : public testing::Test {
  protected:
    void SetUp() override {
        m_source = m_card.file("20221130_120000_E.CDR");
        // Six whole chunks and 3 bytes more, so the copy also has to handle a short last chunk.
        m_bytes.resize(kCopyChunkBytes * 6 + 3);
        for (size_t i = 0; i < m_bytes.size(); ++i) {
            // Neighbouring bytes differ (0, 7, 14 ... 252, then 259 wraps to 3), so bytes lost or
            // shifted by a few places show up in the comparison.
            m_bytes[i] = static_cast<uint8_t>(i * 7);
        }
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // source.
        ASSERT_TRUE(test::WriteFileBytes(m_source, m_bytes));
        m_destination = m_target.file("20221130_120000_E.CDR");
        // A large sparse recording for the copies that are stopped while they run: at the
        // slow writes' pace it would take seconds.
        m_largeSource = m_card.file("20221130_130000_E.CDR");
        ASSERT_TRUE(test::WriteFileBytes(m_largeSource, {}));
        // truncate() does not create files, hence the empty write before it. It extends the file
        // to 100 MiB that read as zeros without filling the disk.
        ASSERT_EQ(::truncate(m_largeSource.c_str(), 100 << 20), 0);
    }
    test::TempDir m_card;
    // The target has a folder apart from the sources, so the tests can take "folder is empty" as
    // proof that a stopped copy left nothing behind.
    test::TempDir m_target;
    std::string m_source;
    std::string m_destination;
    std::string m_largeSource;
    std::vector<uint8_t> m_bytes;
};

TEST_F(ProgressBox, ShowsTheCopyToOneHundredPercentAndEnds) {
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    BackupProgressBox box(&owner);
    // Empty until Finished arrives, which tells "still running" apart from every possible result.
    std::optional<CopyResult> ended;
    int percentAtEnd = -1;
    QObject::connect(&box, &BackupProgressBox::Finished, [&](const CopyResult& result) {
        ended = result;
        // Read inside the signal handler, so the check is that the bar is full by the time
        // Finished is reported, not at some later moment.
        percentAtEnd = box.Percent();
    });
    ASSERT_TRUE(box.Start({m_source, m_destination}));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Backing up"));
    EXPECT_EQ(box.FileNameText(), QStringLiteral("20221130_120000_E.CDR"));
    ASSERT_TRUE(test::SpinUntil([&] { return ended.has_value(); }, kCopyWaitMs));
    EXPECT_EQ(ended->status, CopyStatus::Ok);
    EXPECT_EQ(percentAtEnd, 100);
    EXPECT_FALSE(box.isVisible());
    // The status alone would not prove the contents, so the whole target file is compared with
    // what SetUp wrote.
    EXPECT_EQ(test::ReadFileBytes(m_destination), m_bytes);
}

TEST_F(ProgressBox, DarkBoxWithWhiteText) {
    // Set up before the box, so the Korean texts are in place when it makes its title, and
    // destroyed after it.
    const InterfaceTranslators korean(kLanguageKorean);
    BackupProgressBox box(nullptr, SlowWrites());
    // The slow copy of the large file keeps the box on screen while its texts and pixels are read.
    ASSERT_TRUE(box.Start({m_largeSource, m_destination}));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("녹화 저장 중"));
    // The name shown is the target's: the source here is the 130000 recording, while the
    // destination ends in 120000.
    EXPECT_EQ(box.FileNameText(), QStringLiteral("20221130_120000_E.CDR"));
    const QImage picture = box.grab().toImage();
    EXPECT_EQ(picture.pixel(3, 3), qRgb(0x31, 0x31, 0x31));
    bool white = false;
    // Only the band where the texts stand is searched, rows 8 to 51 and 6 pixels in from each
    // side, and here one pixel of pure white is required.
    for (int y = 8; y < 52 && !white; ++y) {
        for (int x = 6; x < box.width() - 6 && !white; ++x) {
            white = picture.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_TRUE(white);
    box.Cancel();
}

TEST_F(ProgressBox, CancelStopsTheCopyAndRemovesItsFile) {
    BackupProgressBox box(nullptr, SlowWrites());
    std::optional<CopyResult> ended;
    QObject::connect(&box, &BackupProgressBox::Finished,
                     [&](const CopyResult& result) { ended = result; });
    ASSERT_TRUE(box.Start({m_largeSource, m_destination}));
    // Waiting for progress makes sure the cancel meets a copy that has already written something,
    // so there is a partial file to remove.
    ASSERT_TRUE(test::SpinUntil([&] { return box.Percent() > 0; }, kCopyWaitMs));
    Click(box.CancelButton());
    ASSERT_TRUE(test::SpinUntil([&] { return ended.has_value(); }, kCopyWaitMs));
    EXPECT_EQ(ended->status, CopyStatus::Cancelled);
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would also fail the test.
    EXPECT_TRUE(QDir(QString::fromStdString(m_target.path()))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(ProgressBox, DestroyingTheBoxDuringACopyEndsItsThread) {
    {
        // The inner scope destroys the box while its worker is still writing; no Cancel is called
        // first, so the destructor has to stop the copy and get the partial file removed.
        BackupProgressBox box(nullptr, SlowWrites());
        ASSERT_TRUE(box.Start({m_largeSource, m_destination}));
        ASSERT_TRUE(test::SpinUntil([&] { return box.Percent() > 0; }, kCopyWaitMs));
    }
    QTest::qWait(10);  // nothing queued for the gone box may run
    EXPECT_TRUE(QDir(QString::fromStdString(m_target.path()))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The box is the export's: framed by the window system over the area it is given, not modal,
// without taking the keyboard; even when it has the keys, Space and Enter press nothing in it
// (Cancel takes no focus and is no default button), and only Esc in the box cancels. Below the
// bar it tells the time left.
TEST_F(ProgressBox, TakesNoKeysAndOnlyItsOwnEscCancels) {
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    BackupProgressBox box(&window, SlowWrites());
    // Screen coordinates: the column ends at 860 + 240 - 1 = 1099, which is also the last column
    // of the window's client area (100 + 1000 - 1).
    const QRect column(860, 130, 240, 600);
    // The area is given before Start, which is what shows the box.
    box.PlaceOver(column);
    std::optional<CopyResult> ended;
    QObject::connect(&box, &BackupProgressBox::Finished,
                     [&](const CopyResult& result) { ended = result; });
    ASSERT_TRUE(box.Start({m_largeSource, m_destination}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.isModal());
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(box.testAttribute(Qt::WA_ShowWithoutActivating));
    // frameGeometry() includes the window system's title bar and borders, so the width limit below
    // holds for the whole framed box.
    EXPECT_TRUE(column.contains(box.frameGeometry().center()));
    EXPECT_LE(box.frameGeometry().width(), column.width());
    EXPECT_EQ(box.TimeLeftText(), QStringLiteral("Estimating the time left..."));
    // The box was shown without activation, so it is given the keyboard on purpose: the keys below
    // must do nothing even then.
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // If no widget has the focus, keys go to the window itself, so the box is the receiver in
        // that case.
        QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
        QTest::keyClick(receiver, key);
        // Lets anything the key may have queued run before the check, which would otherwise pass
        // too early.
        QApplication::processEvents();
        EXPECT_TRUE(box.CancelButton()->isEnabled()) << key;
    }
    EXPECT_FALSE(ended.has_value());
    QTest::keyClick(&box, Qt::Key_Escape);
    ASSERT_TRUE(test::SpinUntil([&] { return ended.has_value(); }, kCopyWaitMs));
    EXPECT_EQ(ended->status, CopyStatus::Cancelled);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(QDir(QString::fromStdString(m_target.path()))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(BackupTexts, TimeLeftAndTheEndOfACopy) {
    const struct {
        UiLanguage language;
        const char* unknown;
        const char* minutes;
        const char* cancelled;
    } cases[] = {
        {kLanguageEnglish, "Estimating the time left...", "About 1 min 5 s left",
         "Backup cancelled"},
        {kLanguageKorean, "남은 시간을 계산하는 중...", "약 1분 5초 남음",
         "녹화 저장을 취소했습니다"},
    };
    for (const auto& c : cases) {
        const InterfaceTranslators texts(c.language);
        EXPECT_EQ(BackupProgressBox::TimeLeft(-1), QString::fromUtf8(c.unknown));
        // 64.2 s counts as 65, so it reads 1 min 5 s; rounding to the nearest second would give 4
        // s. The -1 above stands for a time not yet known.
        EXPECT_EQ(BackupProgressBox::TimeLeft(64.2), QString::fromUtf8(c.minutes));
        EXPECT_EQ(BackupTexts::EndNotice({CopyStatus::Cancelled}), QString::fromUtf8(c.cancelled));
        EXPECT_TRUE(BackupTexts::EndNotice({CopyStatus::Ok}).isEmpty());
        // For a failed copy the end notice is the failure notice itself, while a finished copy
        // gives no text at all.
        EXPECT_EQ(BackupTexts::EndNotice({CopyStatus::DiskFull, ENOSPC}),
                  BackupTexts::FailureNotice({CopyStatus::DiskFull, ENOSPC}));
    }
}

TEST(BackupTexts, EveryFailureHasItsOwnNoticeInBothLanguages) {
    // Ok and Cancelled are left out because they are no failures; they are checked for an empty
    // notice below. A new failure status has to be added here by hand to be covered.
    const CopyStatus failures[] = {
        CopyStatus::NoSource,          CopyStatus::SourceMissing,
        CopyStatus::SourceUnreadable,  CopyStatus::TargetFolderMissing,
        CopyStatus::TargetNotWritable, CopyStatus::DiskFull,
        CopyStatus::PathTooLong,       CopyStatus::WriteFailed,
        CopyStatus::TargetExists,      CopyStatus::TargetIsSource,
    };
    for (const UiLanguage language : {kLanguageEnglish, kLanguageKorean}) {
        const InterfaceTranslators texts(language);
        std::set<QString> notices;
        for (const CopyStatus status : failures) {
            // Each status gets the same error number, so a difference between notices can come
            // only from the status.
            const QString notice = BackupTexts::FailureNotice({status, EIO});
            EXPECT_TRUE(notice.startsWith(u'\n')) << "starts on a new line";
            notices.insert(notice);
        }
        // The set drops equal texts: if two of the ten statuses shared a notice, it would hold
        // nine.
        EXPECT_EQ(notices.size(), std::size(failures)) << language;
        EXPECT_TRUE(BackupTexts::FailureNotice({CopyStatus::Ok}).isEmpty());
        EXPECT_TRUE(BackupTexts::FailureNotice({CopyStatus::Cancelled}).isEmpty());
    }
    const struct {
        UiLanguage language;
        const char* notice;
    } diskFull[] = {
        {kLanguageEnglish, "\nThe backup failed.\nThe target disk is full."},
        {kLanguageKorean, "\n녹화 저장에 실패했습니다.\n디스크 공간이 부족합니다."},
        {kLanguageJapanese, "\nThe backup failed.\nThe target disk is full."},
    };
    // The Japanese case expects the English words, so a language without its own text for this
    // notice falls back to English.
    for (const auto& c : diskFull) {
        const InterfaceTranslators texts(c.language);
        EXPECT_EQ(BackupTexts::FailureNotice({CopyStatus::DiskFull, ENOSPC}),
                  QString::fromUtf8(c.notice));
    }
}

}  // namespace
}  // namespace kestro
