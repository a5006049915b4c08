// The Backup command over a real card list panel and catalogue: which row is copied, where
// its file comes from, the folder kept for the next backup, a file of its name replaced only
// when the user agrees, failures told in a notice, and cancel. Recordings are written by cardgen;
// the misplaced type letter cases use small hand-made files.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/backup_attachment.h"
#include "archive/ui/backup_progress_box.h"
#include "catalogue/catalogue.h"
#include "catalogue/ui/card_list_panel.h"
#include "controls/bitmap_button_ex.h"
#include "controls/report_ctrl.h"
#include "platform/ui_language.h"
#include "tests/archive/scratch_mount.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

namespace kestro {
namespace {

// Copies run on their worker; a loaded machine may take a while.
constexpr int kCopyWaitMs = 30000;

// Turns a copy's bytes into a string, so that a mismatch with an expected literal is printed as
// readable text.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Hidden entries count too, so a temporary file left under a dot name would break an exact
// comparison. The names come back sorted, which lets tests compare them with an ordered list. A
// folder that does not exist gives an empty list as well.
QStringList FolderEntries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What the backup asks of the main window, recorded.
struct FakeView : BackupHost {
    // 0 stands for the card list and 1 for the PC tab; a backup starts only from the card list.
    int visibleTab = 0;
    int stops = 0;
    QStringList notices;             // timed notices, which hold the window
    QStringList passed;              // passing notices
    // Kept beside the stop count because a count alone cannot show which of the two calls came
    // first.
    std::vector<std::string> steps;  // notice closed, stop

    int VisibleTab() override { return visibleTab; }
    void CloseNotice() override { steps.push_back("close notice"); }
    void StopPlayback() override {
        ++stops;
        steps.push_back("stop");
    }
    void GiveNotice(const QString& text) override { notices << text; }
    void PassNotice(const QString& text) override { passed << text; }
    QRect ProgressArea() override { return QRect(); }
};

// A card list panel filled by a catalogue of the card in `root`.
class CardList {
  public:
    // The ready flag is set last, once the catalogue has filled the panel, because a backup does
    // nothing while the list is not ready. The slash after the root is added here, so callers pass
    // the card's path without one.
    explicit CardList(const std::string& root, CatalogueOptions options = {})
        : m_catalogue(&m_panel, std::move(options)) {
        m_panel.resize(300, 400);
        m_panel.show();
        m_catalogue.BuildCatalogue(CardSelection{root + "/", 1, kFolderDrive});
        m_panel.SetCardListReady(true);
    }
    CardListPanel& panel() { return m_panel; }
    CardCatalogue& catalogue() { return m_catalogue; }
    // Goes from the panel's row to the entry number stored with it, then to the catalogue. The
    // entry is not checked for null, so the row must exist.
    std::string NameOfRow(int row) const { return m_catalogue.Entry(m_panel.RowData(row))->name; }

  private:
    // Must stay declared before the catalogue, whose constructor is given this panel's address.
    // Members are destroyed in reverse order, so the panel also outlives the catalogue.
    CardListPanel m_panel;
    CardCatalogue m_catalogue;
};

// Clicks OK (or Cancel) in the target folder dialog once it is open, optionally after
// picking a folder with "...".
void AnswerDialog(BackupFolderDialog& dialog, bool ok, bool pick = false) {
    // Only queues the clicks and returns. The backup call blocks in the dialog's own event loop,
    // and that loop delivers them, so this has to be called before the backup starts. The flags
    // are captured by value because this function has long returned by then. The dialog is also
    // the timer's context, so the clicks are dropped if it is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, ok, pick] {
        if (pick) {
            QTest::mouseClick(dialog.PickButton(), Qt::LeftButton);
        }
        QTest::mouseClick(ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton, {},
                          QPoint(5, 5));
    });
}

// Runs one backup answered with OK and waits until the copy has ended.
void BackUp(BackupAttachment& backup, bool pick = false) {
    // The answer has to be waiting before the next call, which returns only when the dialog has
    // been closed.
    AnswerDialog(backup.Dialog(), true, pick);
    backup.BackupSelectedRecording();
    // Passes at once when no copy was started, for instance after a refused replacement, so tests
    // must look at LastResult to tell the cases apart. A timeout marks the test as failed but
    // returns from this helper only; the caller's checks still run.
    ASSERT_TRUE(test::SpinUntil([&] { return !backup.CopyRunning(); }, kCopyWaitMs));
    // Gives the event loop a little longer, so that events still queued when the copy ended are
    // handled before the test looks at notices and files.
    QTest::qWait(5);
}

class RecordedCard : public testing::Test {
  protected:
    // The card is generated once and shared by the tests of this suite, so no test may change it.
    static void SetUpTestSuite() {
        m_card = new test::TempDir;
        // Two recordings of each of the three kinds make the six rows that SetUp expects. The
        // single quotes keep a path with spaces together as one shell word.
        const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen '" + m_card->path() +
                                    "/card' --event 2 --drive 2 --park 2 --seconds 1"
                                    " --size 160x90 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete m_card;
        m_card = nullptr;
    }

    // Each test gets a newly built list, so a selection or a cleared ready flag from one test does
    // not reach the next.
    void SetUp() override {
        m_list = std::make_unique<CardList>(m_card->path() + "/card");
        ASSERT_EQ(m_list->panel().RowCount(), 6);
    }

    std::unique_ptr<BackupAttachment> MakeBackup(BackupOptions options = {}) {
        // A test that needs a particular target sets it beforehand; otherwise the copy goes to the
        // test's own empty folder. The backup works on the fixture's panel, catalogue and view, so
        // it must be gone before they are, as a local of the test body is.
        if (options.defaultFolder.isEmpty()) {
            options.defaultFolder = QString::fromStdString(m_target.path());
        }
        return std::make_unique<BackupAttachment>(nullptr, m_list->panel(), m_list->catalogue(),
                                                  m_view, std::move(options));
    }

    // The recording's file in the folder of its type letter, read from the card directly.
    std::vector<uint8_t> CardFile(const std::string& name) const {
        // In a name such as 20221130_110000_E.CDR the date takes indexes 0 to 7, the time 9 to 14
        // and the letter index 16. A shorter name yields '?', which ends up in PARK like any
        // letter other than E and I.
        const char letter = name.size() > 16 ? name[16] : '?';
        const char* folder = letter == 'E' ? "EVENT" : letter == 'I' ? "DRIVE" : "PARK";
        return test::ReadFileBytes(m_card->path() + "/card/" + folder + "/" + name);
    }

    static test::TempDir* m_card;
    // New for each test, so it starts out empty and its listing shows just what that test's
    // backups left there.
    test::TempDir m_target;
    FakeView m_view;
    std::unique_ptr<CardList> m_list;
};
test::TempDir* RecordedCard::m_card = nullptr;

TEST_F(RecordedCard, ThreeSelectedRowsStaySelectedAndTheLastIsCopied) {
    CReportCtrl& list = *m_list->panel().List();
    // The selection order differs from the row order on purpose: the last row means the lowest in
    // the list, 4, and not the one selected last, 2.
    for (const int row : {4, 1, 2}) {
        list.SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED);
    }
    // The focus sits on a selected row that is not the one to be copied, which shows that focus
    // does not choose the recording. Afterwards row 4 is expected to have it.
    list.SetItemStates(1, CReportCtrl::RC_ITEM_FOCUSED);
    auto backup = MakeBackup();
    BackUp(*backup);

    // Sorted before comparing, so the check does not depend on the order in which the control
    // reports its rows.
    QVector<int> selected = list.GetSelectedItems();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QVector<int>({1, 2, 4}));
    EXPECT_TRUE(list.GetItemStates(4) & CReportCtrl::RC_ITEM_FOCUSED);
    // Asked of the window, because that answer holds even when the window is not the active one,
    // as may be the case on a test machine.
    EXPECT_EQ(list.window()->focusWidget(), &list);
    EXPECT_EQ(m_view.stops, 1);
    // Any notice up is closed before the folder question.
    EXPECT_EQ(m_view.steps, (std::vector<std::string>{"stop", "close notice"}));

    const std::string name = m_list->NameOfRow(4);
    EXPECT_EQ(FolderEntries(m_target.path()), QStringList{QString::fromStdString(name)});
    const std::vector<uint8_t> copy = test::ReadFileBytes(m_target.file(name));
    // Two empty byte lists would be equal too, so the size check proves that a real recording was
    // read back.
    EXPECT_GT(copy.size(), 1000u);
    EXPECT_EQ(copy, CardFile(name));
    ASSERT_TRUE(backup->LastResult());
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::Ok);
    EXPECT_TRUE(m_view.notices.isEmpty());
}

TEST_F(RecordedCard, WithoutASelectionRowZeroIsCopied) {
    // Clears every row's selection, so that nothing left over from building the list can decide
    // which row is copied.
    m_list->panel().List()->SetAllItemStates(CReportCtrl::RC_ITEM_ALL,
                                             CReportCtrl::RC_ITEM_UNSELECTED);
    auto backup = MakeBackup();
    BackUp(*backup);
    const std::string name = m_list->NameOfRow(0);
    EXPECT_EQ(FolderEntries(m_target.path()), QStringList{QString::fromStdString(name)});
    EXPECT_EQ(test::ReadFileBytes(m_target.file(name)), CardFile(name));
}

TEST_F(RecordedCard, NothingHappensWhenThereIsNothingToBackUp) {
    const struct {
        const char* what;
        int visibleTab;
        bool listReady;
        int stops;
    } cases[] = {
        {"PC tab showing", 1, true, 0},
        {"catalogue not ready", 0, false, 0},
    };
    for (const auto& c : cases) {
        // The view belongs to the fixture, so the counts and notices of the previous case are
        // wiped first.
        m_view = FakeView{};
        m_view.visibleTab = c.visibleTab;
        m_list->panel().SetCardListReady(c.listReady);
        // A row is selected in both cases, so only the tab or the ready flag can be what prevents
        // the backup.
        m_list->panel().SelectRow(3);
        auto backup = MakeBackup();
        bool dialogShown = false;
        // Watches for a dialog that must not appear. If it did open, the backup call would block
        // in it, so the dialog is rejected from inside its loop and the test fails instead of
        // hanging.
        QTimer::singleShot(0, &backup->Dialog(), [&] {
            if (backup->Dialog().isVisible()) {
                dialogShown = true;
                backup->Dialog().reject();
            }
        });
        backup->BackupSelectedRecording();
        // Without a dialog the queued watcher has not run yet. It runs here, while the locals it
        // refers to are still alive.
        QTest::qWait(20);
        EXPECT_FALSE(dialogShown) << c.what;
        // The refusal comes before playback is touched, so a useless press does not interrupt the
        // video.
        EXPECT_EQ(m_view.stops, c.stops) << c.what;
        EXPECT_FALSE(backup->CopyRunning()) << c.what;
        EXPECT_TRUE(FolderEntries(m_target.path()).isEmpty()) << c.what;
        EXPECT_TRUE(m_view.notices.isEmpty()) << c.what;
    }
}

TEST_F(RecordedCard, ThePickedFolderIsProposedForTheNextBackup) {
    test::TempDir saves;
    QStringList starts;
    BackupOptions options;
    // Stands in for the folder chooser behind the "..." button and records the folder it was told
    // to start in.
    options.picker = [&](QWidget*, const QString& start) {
        starts << start;
        return QString::fromStdString(saves.path());
    };
    // Both backups go through this one object, since the folder picked in the first has to be
    // proposed by the second.
    auto backup = MakeBackup(options);
    m_list->panel().SelectRow(0);
    BackUp(*backup, /*pick=*/true);
    m_list->panel().SelectRow(5);
    bool proposed = false;
    // Queued ahead of the clicks that BackUp queues, so it reads the proposed folder before "..."
    // is pressed and the text is set again.
    QTimer::singleShot(0, &backup->Dialog(), [&] {
        proposed = backup->Dialog().FolderText() == QString::fromStdString(saves.path());
    });
    BackUp(*backup, /*pick=*/true);

    EXPECT_TRUE(proposed);
    // The chooser starts in the folder being proposed, with a slash added: first the default
    // target, then the folder picked the time before.
    EXPECT_EQ(starts, QStringList({QString::fromStdString(m_target.path()) + "/",
                                   QString::fromStdString(saves.path()) + "/"}));
    // The default folder was proposed at first but replaced by the pick before OK, so nothing may
    // have been written there.
    EXPECT_TRUE(FolderEntries(m_target.path()).isEmpty());
    EXPECT_EQ(FolderEntries(saves.path()),
              QStringList({QString::fromStdString(m_list->NameOfRow(0)),
                           QString::fromStdString(m_list->NameOfRow(5))}));
}

TEST_F(RecordedCard, CancelInTheDialogCopiesNothing) {
    auto backup = MakeBackup();
    AnswerDialog(backup->Dialog(), false);
    backup->BackupSelectedRecording();
    // Checked straight after the call, with no waiting: the dialog was answered within it, and a
    // copy would already be running.
    EXPECT_FALSE(backup->CopyRunning());
    EXPECT_TRUE(FolderEntries(m_target.path()).isEmpty());
    // Playback is stopped before the folder is asked for, so one stop is counted even though the
    // user then cancels.
    EXPECT_EQ(m_view.stops, 1);
}

// A write that holds the copy until the test lets it go, so the copy is cancelled while
// it runs.
struct HeldWrites {
    // Shared pointers, because the write function is copied into the options and on into the
    // backup and must not outlive its flags. Atomic, because the copy's worker and the test's
    // thread both use them.
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    // Replaces only the write; the other file operations stay the system's, so the files in the
    // target folder are real.
    CopyFileOps Ops() const {
        CopyFileOps ops = SystemCopyFileOps();
        ops.write = [entered = entered, released = released](int fd, const void* data,
                                                             size_t size) {
            *entered = true;
            // The wait is bounded at 10000 sleeps of at least 1 ms, about ten seconds, so a test
            // that returns early on a failed assertion does not hold the worker forever. Once
            // released, later writes pass without delay.
            for (int waited = 0; !*released && waited < 10000; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return ::write(fd, data, size);
        };
        return ops;
    }
};

TEST_F(RecordedCard, CancelDuringTheCopyLeavesNoPartialFile) {
    HeldWrites held;
    BackupOptions options;
    options.fileOps = held.Ops();
    auto backup = MakeBackup(options);
    AnswerDialog(backup->Dialog(), true);
    backup->BackupSelectedRecording();
    ASSERT_TRUE(backup->CopyRunning());
    ASSERT_NE(backup->ProgressBox(), nullptr);
    EXPECT_TRUE(backup->ProgressBox()->isVisible());
    // Waits until the worker is inside a write. Cancelling earlier could catch the copy before it
    // had started on the file, and there would be no partial file to clear away.
    ASSERT_TRUE(test::SpinUntil([&] { return held.entered->load(); }, kCopyWaitMs));
    // The click must come before the release. The other way round, the copy might finish first and
    // end as Ok.
    QTest::mouseClick(backup->ProgressBox()->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
    *held.released = true;
    // Waits for the result as well as the end of the run, since the lines below dereference it.
    ASSERT_TRUE(test::SpinUntil([&] { return !backup->CopyRunning() && backup->LastResult(); },
                                kCopyWaitMs));
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::Cancelled);
    EXPECT_FALSE(backup->ProgressBox()->isVisible());
    EXPECT_TRUE(FolderEntries(m_target.path()).isEmpty());
    // The user asked for the cancel, so it is told in a passing notice and not in one that holds
    // the window.
    EXPECT_TRUE(m_view.notices.isEmpty());
    EXPECT_EQ(m_view.passed, QStringList{"Backup cancelled"});
}

// The box is not modal: Backup pressed while a copy runs is told to wait, and starts nothing.
TEST_F(RecordedCard, ABackupWhileOneRunsIsToldToWait) {
    HeldWrites held;
    BackupOptions options;
    // Holding the first copy's write guarantees that it is still running when Backup is pressed
    // again.
    options.fileOps = held.Ops();
    auto backup = MakeBackup(options);
    AnswerDialog(backup->Dialog(), true);
    backup->BackupSelectedRecording();
    ASSERT_TRUE(backup->CopyRunning());
    EXPECT_FALSE(backup->ProgressBox()->isModal());
    bool dialogShown = false;
    // As long as no dialog opens, this runs in the wait below and finds it hidden. An opened
    // dialog is rejected so that the call can return.
    QTimer::singleShot(0, &backup->Dialog(), [&] {
        if (backup->Dialog().isVisible()) {
            dialogShown = true;
            backup->Dialog().reject();
        }
    });
    backup->BackupSelectedRecording();
    QTest::qWait(20);
    EXPECT_FALSE(dialogShown);
    // Still the one stop of the first backup: the second press is turned away before it reaches
    // playback.
    EXPECT_EQ(m_view.stops, 1);
    EXPECT_EQ(m_view.notices, QStringList{"A backup is running. Wait for it to end or cancel it."});
    *held.released = true;
    ASSERT_TRUE(test::SpinUntil([&] { return !backup->CopyRunning() && backup->LastResult(); },
                                kCopyWaitMs));
    // The refused press left the running copy alone, so that copy still completes.
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::Ok);
}

// A file of the recording's name in the target folder (an earlier copy, or another file the
// user keeps there) is replaced only when the user agrees; Cancel copies nothing.
TEST_F(RecordedCard, AFileOfTheSameNameIsReplacedOnlyWhenTheUserAgrees) {
    m_list->panel().SelectRow(2);
    const std::string name = m_list->NameOfRow(2);
    // 3000 equal bytes, which no generated recording consists of, so the contents show which of
    // the two files is in the folder.
    const std::vector<uint8_t> older(3000, 0x5A);
    ASSERT_TRUE(test::WriteFileBytes(m_target.file(name), older));
    // The refusal has to come first: it leaves the older file in place for the second round,
    // whereas agreeing would replace it.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "Replace" : "Cancel");
        QStringList asked;
        BackupOptions options;
        // The question receives the bare file name and not the full path, and must be asked
        // exactly once for each backup.
        options.replaceQuestion = [&](QWidget*, const QString& file) {
            asked << file;
            return agree;
        };
        auto backup = MakeBackup(options);
        BackUp(*backup);
        EXPECT_EQ(asked, QStringList{QString::fromStdString(name)});
        EXPECT_EQ(FolderEntries(m_target.path()), QStringList{QString::fromStdString(name)});
        EXPECT_EQ(test::ReadFileBytes(m_target.file(name)), agree ? CardFile(name) : older);
        // A refused replacement starts no copy, so there is no result at all, not one with a
        // cancelled status. An agreed one leaves a result.
        EXPECT_EQ(backup->LastResult().has_value(), agree);
        EXPECT_TRUE(m_view.notices.isEmpty());
    }
}

// The card's own folder chosen as the target: the recording is never its own copy's place,
// and nobody is asked whether to replace it.
TEST_F(RecordedCard, TheRecordingIsNeverReplacedByItsCopy) {
    m_list->panel().SelectRow(0);
    const std::string name = m_list->NameOfRow(0);
    const char letter = name[16];
    const std::string folder = m_card->path() + "/card/" +
                               (letter == 'E'   ? "EVENT"
                                : letter == 'I' ? "DRIVE"
                                                : "PARK");
    // Contents and listing are taken beforehand, to be compared after the attempt. Damage here
    // would also reach the other tests, as they share the card.
    const std::vector<uint8_t> recording = CardFile(name);
    const QStringList before = FolderEntries(folder);
    int asked = 0;
    BackupOptions options;
    options.defaultFolder = QString::fromStdString(folder);
    // Answers yes on purpose: if the question were asked, nothing but the source check would still
    // protect the recording.
    options.replaceQuestion = [&](QWidget*, const QString&) {
        ++asked;
        return true;
    };
    auto backup = MakeBackup(options);
    BackUp(*backup);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(backup->LastResult());
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::TargetIsSource);
    EXPECT_EQ(m_view.notices,
              QStringList{"\nThe backup failed.\nThe target is the recording itself."});
    EXPECT_EQ(CardFile(name), recording);
    EXPECT_EQ(FolderEntries(folder), before);
}

// A write that finds the disk full.
CopyFileOps DiskFullWrites() {
    CopyFileOps ops = SystemCopyFileOps();
    // Fails the way the system call does, with -1 and errno. errno belongs to the calling thread,
    // so it is set in the very thread that does the copying and reads it.
    ops.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return ops;
}

TEST_F(RecordedCard, AFullDiskIsReportedAndTheOlderCopySurvives) {
    // A real 16 KiB disk where this process may mount one, the write seam otherwise.
    const std::string disk = m_target.file("small disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    // The disk holds 16384 bytes, and the older copy takes 3000 of them. The recording has to be
    // larger than the rest, or the copy would succeed.
    test::ScratchMount mount(disk, 16 * 1024);
    BackupOptions options;
    options.defaultFolder = QString::fromStdString(disk);
    // Without the mount the folder lies on the ordinary disk, which has room, so the failure has
    // to come from the write function.
    if (!mount.Mounted()) {
        options.fileOps = DiskFullWrites();
    }
    // Notes in the test report which of the two ways this run took.
    RecordProperty("full_disk", mount.Mounted() ? "tmpfs" : "write seam");
    // The user agrees to replace the older copy; the full disk keeps it.
    options.replaceQuestion = [](QWidget*, const QString&) { return true; };
    m_list->panel().SelectRow(2);
    const std::string name = m_list->NameOfRow(2);
    const std::vector<uint8_t> older(3000, 0x5A);
    // Written after the mount, because a file put there earlier would be hidden beneath it.
    ASSERT_TRUE(test::WriteFileBytes(disk + "/" + name, older));

    for (const UiLanguage language : {kLanguageEnglish, kLanguageKorean}) {
        // Has to stay alive until the copy has ended, since the failure text is produced only
        // then.
        const InterfaceTranslators texts(language);
        m_view.notices.clear();
        auto backup = MakeBackup(options);
        BackUp(*backup);
        ASSERT_TRUE(backup->LastResult());
        EXPECT_EQ(backup->LastResult()->status, CopyStatus::DiskFull);
        EXPECT_EQ(m_view.notices,
                  QStringList{language == kLanguageKorean
                                  ? QStringLiteral("\n녹화 저장에 실패했습니다.\n디스크 공간이 "
                                                   "부족합니다.")
                                  : QStringLiteral("\nThe backup failed.\nThe target disk is "
                                                   "full.")});
        EXPECT_EQ(test::ReadFileBytes(disk + "/" + name), older);
        // The older copy is the only entry, so the failed attempt left no temporary file. The
        // second language therefore starts from the same state.
        EXPECT_EQ(FolderEntries(disk), QStringList{QString::fromStdString(name)});
    }
}

TEST_F(RecordedCard, AReadOnlyOrMissingTargetFolderIsReported) {
    const std::string readOnly = m_target.file("read-only");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    test::ScratchMount mount(readOnly, 1 << 20, /*readOnly=*/true);
    // Permission bits do not stop root, so when the mount is not possible, mode 0555 is of use
    // only to an ordinary user. The chmod is not even tried on a mounted folder.
    const bool readOnlyWorks =
        mount.Mounted() || (::geteuid() != 0 && ::chmod(readOnly.c_str(), 0555) == 0);
    struct Case {
        std::string folder;
        CopyStatus status;
        const char* notice;
    };
    // The missing folder needs no special rights, so this case is tried on every machine.
    std::vector<Case> cases = {{m_target.file("missing"), CopyStatus::TargetFolderMissing,
                                "\nThe backup failed.\nThe target folder does not exist."}};
    if (readOnlyWorks) {
        cases.push_back({readOnly, CopyStatus::TargetNotWritable,
                         "\nThe backup failed.\nThe target folder is not writable."});
    }
    for (const Case& c : cases) {
        m_view.notices.clear();
        BackupOptions options;
        options.defaultFolder = QString::fromStdString(c.folder);
        auto backup = MakeBackup(options);
        BackUp(*backup);
        ASSERT_TRUE(backup->LastResult());
        EXPECT_EQ(backup->LastResult()->status, c.status) << c.folder;
        EXPECT_EQ(m_view.notices, QStringList{QString::fromUtf8(c.notice)}) << c.folder;
    }
    ::chmod(readOnly.c_str(), 0755);
    // Skips only after the missing folder has been checked, so a failure there is still reported.
    if (!readOnlyWorks) {
        GTEST_SKIP() << "running as root without private mounts: no read-only folder";
    }
}

// Cards of small hand-made files whose type letter does not match their folder.
class MisplacedLetter : public testing::Test {
  protected:
    // Creates the one folder level in front of the file name. The result of mkdir is ignored
    // because the folder may exist already; a real failure shows up when the file is written.
    static void Put(const test::TempDir& card, const std::string& relative,
                    const std::string& text) {
        const std::string path = card.file(relative);
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        ASSERT_TRUE(test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    }
    // The catalogue of a hand-made card (the files are no recordings: no probing).
    static std::unique_ptr<CardList> List(const test::TempDir& card) {
        CatalogueOptions options;
        // The default probe would try to read these few bytes of text as a video, so length and
        // frame count are simply set to 0.
        options.probe = [](const std::string&, int& seconds, int& frames) {
            seconds = 0;
            frames = 0;
        };
        return std::make_unique<CardList>(card.path(), options);
    }
    // Backs up `row` and returns the notices given.
    QStringList BackUpRow(CardList& list, int row) {
        // Cleared first, so the returned list holds this backup's notices only; an empty list
        // means that no failure was told.
        m_view.notices.clear();
        list.panel().SelectRow(row);
        BackupOptions options;
        options.defaultFolder = QString::fromStdString(m_target.path());
        // Local to this call, which is possible because BackUp waits for the copy to end before
        // the object is destroyed.
        BackupAttachment backup(nullptr, list.panel(), list.catalogue(), m_view, options);
        BackUp(backup);
        return m_view.notices;
    }

    test::TempDir m_target;
    FakeView m_view;
};

TEST_F(MisplacedLetter, AnEventNameInTheParkingFolderIsCopiedFromTheEventSlot) {
    test::TempDir card;
    // The two files differ in content, so the copy reveals which one it was read from.
    Put(card, "EVENT/20221130_110000_E.CDR", "the event recording");
    Put(card, "PARK/20221130_120000_E.CDR", "the misplaced recording");
    auto list = List(card);
    ASSERT_EQ(list->panel().RowCount(), 2);
    ASSERT_EQ(list->NameOfRow(1), "20221130_120000_E.CDR");
    // The letter decides the source and the folder does not. Row 1 lies in PARK but carries an E,
    // so the bytes come from the file in EVENT while the copy keeps the name from PARK.
    EXPECT_TRUE(BackUpRow(*list, 1).isEmpty());
    // Slot 0 of the event paths, under the entry's own name.
    EXPECT_EQ(Text(test::ReadFileBytes(m_target.file("20221130_120000_E.CDR"))),
              "the event recording");
}

TEST_F(MisplacedLetter, AnEmptySlotOrAnUnknownLetterIsReported) {
    const char* const parkFiles[] = {
        "PARK/20221130_120000_E.CDR",  // no event recording at all: the slot is empty
        "PARK/20221130_130000_X.CDR",  // a letter outside E, I, P, T
    };
    for (const char* parkFile : parkFiles) {
        // A new card for each name, so the files of one case cannot fill a slot in the other.
        test::TempDir card;
        ::mkdir(card.file("EVENT").c_str(), 0755);
        Put(card, parkFile, "a recording");
        auto list = List(card);
        // The odd file is still listed as a row; it is only the search for its source that fails.
        ASSERT_EQ(list->panel().RowCount(), 1) << parkFile;
        EXPECT_EQ(BackUpRow(*list, 0),
                  QStringList{"\nThe backup failed.\nNo file of this recording on the card."})
            << parkFile;
        EXPECT_TRUE(FolderEntries(m_target.path()).isEmpty()) << parkFile;
    }
}

}  // namespace
}  // namespace kestro
