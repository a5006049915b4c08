// The Backup command over a real card list panel and catalogue: which row is copied, where
// its file comes from, the folder kept for the next backup, failures told in a notice, and
// cancel. Recordings are written by cardgen; the misplaced type letter cases use small
// hand-made files.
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
#include "catalogue/ui/blackbox.h"
#include "controls/bitmap_button_ex.h"
#include "controls/report_ctrl.h"
#include "tests/archive/scratch_mount.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

namespace kestro {
namespace {

// Copies run on their worker; a loaded machine may take a while.
constexpr int kCopyWaitMs = 30000;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

QStringList FolderEntries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What the backup asks of the main window, recorded.
struct FakeView {
    int visibleTab = 0;
    bool noticeShown = false;
    int stops = 0;
    QStringList notices;

    BackupHooks Hooks() {
        return {[this] { return visibleTab; }, [this] { return noticeShown; }, [this] { ++stops; },
                [this](const QString& text) { notices << text; }};
    }
};

// A card list panel filled by a catalogue of the card in `root`.
class CardList {
  public:
    explicit CardList(const std::string& root, CatalogueOptions options = {})
        : catalogue_(&panel_, std::move(options)) {
        panel_.resize(300, 400);
        panel_.show();
        catalogue_.BuildCatalogue(CardSelection{root + "/", 1, kFolderDrive});
        panel_.SetCardListReady(true);
    }
    Blackbox& panel() { return panel_; }
    CardCatalogue& catalogue() { return catalogue_; }
    std::string NameOfRow(int row) const { return catalogue_.Entry(panel_.RowData(row))->name; }

  private:
    Blackbox panel_;
    CardCatalogue catalogue_;
};

// Clicks OK (or Cancel) in the target folder dialog once it is open, optionally after
// picking a folder with "...".
void AnswerDialog(CDownload& dialog, bool ok, bool pick = false) {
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
    AnswerDialog(backup.Dialog(), true, pick);
    backup.BackupSelectedRecording();
    ASSERT_TRUE(test::SpinUntil([&] { return !backup.CopyRunning(); }, kCopyWaitMs));
    QTest::qWait(5);
}

class RecordedCard : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        card_ = new test::TempDir;
        const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen '" + card_->path() +
                                    "/card' --event 2 --drive 2 --park 2 --seconds 1"
                                    " --size 160x90 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }

    void SetUp() override {
        list_ = std::make_unique<CardList>(card_->path() + "/card");
        ASSERT_EQ(list_->panel().RowCount(), 6);
    }

    std::unique_ptr<BackupAttachment> MakeBackup(UiLanguage language = kLanguageEnglish,
                                                 BackupOptions options = {}) {
        if (options.defaultFolder.isEmpty()) {
            options.defaultFolder = QString::fromStdString(target_.path());
        }
        return std::make_unique<BackupAttachment>(nullptr, list_->panel(), list_->catalogue(),
                                                  language, view_.Hooks(), std::move(options));
    }

    // The recording's file in the folder of its type letter, read from the card directly.
    std::vector<uint8_t> CardFile(const std::string& name) const {
        const char letter = name.size() > 16 ? name[16] : '?';
        const char* folder = letter == 'E' ? "EVENT" : letter == 'I' ? "DRIVE" : "PARK";
        return test::ReadFileBytes(card_->path() + "/card/" + folder + "/" + name);
    }

    static test::TempDir* card_;
    test::TempDir target_;
    FakeView view_;
    std::unique_ptr<CardList> list_;
};
test::TempDir* RecordedCard::card_ = nullptr;

TEST_F(RecordedCard, ThreeSelectedRowsStaySelectedAndTheLastIsCopied) {
    CReportCtrl& list = *list_->panel().List();
    for (const int row : {4, 1, 2}) {
        list.SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED);
    }
    list.SetItemStates(1, CReportCtrl::RC_ITEM_FOCUSED);
    auto backup = MakeBackup();
    BackUp(*backup);

    QVector<int> selected = list.GetSelectedItems();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QVector<int>({1, 2, 4}));
    EXPECT_TRUE(list.GetItemStates(4) & CReportCtrl::RC_ITEM_FOCUSED);
    EXPECT_EQ(list.window()->focusWidget(), &list);
    EXPECT_EQ(view_.stops, 1);

    const std::string name = list_->NameOfRow(4);
    EXPECT_EQ(FolderEntries(target_.path()), QStringList{QString::fromStdString(name)});
    const std::vector<uint8_t> copy = test::ReadFileBytes(target_.file(name));
    EXPECT_GT(copy.size(), 1000u);
    EXPECT_EQ(copy, CardFile(name));
    ASSERT_TRUE(backup->LastResult());
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::Ok);
    EXPECT_TRUE(view_.notices.isEmpty());
}

TEST_F(RecordedCard, WithoutASelectionRowZeroIsCopied) {
    list_->panel().List()->SetAllItemStates(CReportCtrl::RC_ITEM_ALL,
                                            CReportCtrl::RC_ITEM_UNSELECTED);
    auto backup = MakeBackup();
    BackUp(*backup);
    const std::string name = list_->NameOfRow(0);
    EXPECT_EQ(FolderEntries(target_.path()), QStringList{QString::fromStdString(name)});
    EXPECT_EQ(test::ReadFileBytes(target_.file(name)), CardFile(name));
}

TEST_F(RecordedCard, NothingHappensWhenThereIsNothingToBackUp) {
    const struct {
        const char* what;
        int visibleTab;
        bool noticeShown;
        bool listReady;
        int stops;
    } cases[] = {
        {"PC tab showing", 1, false, true, 0},
        {"catalogue not ready", 0, false, false, 0},
        {"notice box showing", 0, true, true, 1},
    };
    for (const auto& c : cases) {
        view_ = FakeView{};
        view_.visibleTab = c.visibleTab;
        view_.noticeShown = c.noticeShown;
        list_->panel().SetCardListReady(c.listReady);
        list_->panel().SelectRow(3);
        auto backup = MakeBackup();
        bool dialogShown = false;
        QTimer::singleShot(0, &backup->Dialog(), [&] {
            if (backup->Dialog().isVisible()) {
                dialogShown = true;
                backup->Dialog().reject();
            }
        });
        backup->BackupSelectedRecording();
        QTest::qWait(20);
        EXPECT_FALSE(dialogShown) << c.what;
        EXPECT_EQ(view_.stops, c.stops) << c.what;
        EXPECT_FALSE(backup->CopyRunning()) << c.what;
        EXPECT_TRUE(FolderEntries(target_.path()).isEmpty()) << c.what;
        EXPECT_TRUE(view_.notices.isEmpty()) << c.what;
    }
}

TEST_F(RecordedCard, ThePickedFolderIsProposedForTheNextBackup) {
    test::TempDir saves;
    QStringList starts;
    BackupOptions options;
    options.picker = [&](QWidget*, const QString& start) {
        starts << start;
        return QString::fromStdString(saves.path());
    };
    auto backup = MakeBackup(kLanguageEnglish, options);
    list_->panel().SelectRow(0);
    BackUp(*backup, /*pick=*/true);
    list_->panel().SelectRow(5);
    bool proposed = false;
    QTimer::singleShot(0, &backup->Dialog(), [&] {
        proposed = backup->Dialog().FolderText() == QString::fromStdString(saves.path());
    });
    BackUp(*backup, /*pick=*/true);

    EXPECT_TRUE(proposed);
    EXPECT_EQ(starts, QStringList({QString::fromStdString(target_.path()) + "/",
                                   QString::fromStdString(saves.path()) + "/"}));
    EXPECT_TRUE(FolderEntries(target_.path()).isEmpty());
    EXPECT_EQ(FolderEntries(saves.path()),
              QStringList({QString::fromStdString(list_->NameOfRow(0)),
                           QString::fromStdString(list_->NameOfRow(5))}));
}

TEST_F(RecordedCard, CancelInTheDialogCopiesNothing) {
    auto backup = MakeBackup();
    AnswerDialog(backup->Dialog(), false);
    backup->BackupSelectedRecording();
    EXPECT_FALSE(backup->CopyRunning());
    EXPECT_TRUE(FolderEntries(target_.path()).isEmpty());
    EXPECT_EQ(view_.stops, 1);
}

// A write that holds the copy until the test lets it go, so the copy is cancelled while
// it runs.
struct HeldWrites {
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    CopyFileOps Ops() const {
        CopyFileOps ops = SystemCopyFileOps();
        ops.write = [entered = entered, released = released](int fd, const void* data,
                                                             size_t size) {
            *entered = true;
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
    auto backup = MakeBackup(kLanguageEnglish, options);
    AnswerDialog(backup->Dialog(), true);
    backup->BackupSelectedRecording();
    ASSERT_TRUE(backup->CopyRunning());
    ASSERT_NE(backup->ProgressBox(), nullptr);
    EXPECT_TRUE(backup->ProgressBox()->isVisible());
    ASSERT_TRUE(test::SpinUntil([&] { return held.entered->load(); }, kCopyWaitMs));
    QTest::mouseClick(backup->ProgressBox()->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
    *held.released = true;
    ASSERT_TRUE(test::SpinUntil([&] { return !backup->CopyRunning() && backup->LastResult(); },
                                kCopyWaitMs));
    EXPECT_EQ(backup->LastResult()->status, CopyStatus::Cancelled);
    EXPECT_FALSE(backup->ProgressBox()->isVisible());
    EXPECT_TRUE(FolderEntries(target_.path()).isEmpty());
    EXPECT_TRUE(view_.notices.isEmpty());
}

// A write that finds the disk full.
CopyFileOps DiskFullWrites() {
    CopyFileOps ops = SystemCopyFileOps();
    ops.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return ops;
}

TEST_F(RecordedCard, AFullDiskIsReportedAndTheOlderCopySurvives) {
    // A real 16 KiB disk where this process may mount one, the write seam otherwise.
    const std::string disk = target_.file("small disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 16 * 1024);
    BackupOptions options;
    options.defaultFolder = QString::fromStdString(disk);
    if (!mount.Mounted()) {
        options.fileOps = DiskFullWrites();
    }
    RecordProperty("full_disk", mount.Mounted() ? "tmpfs" : "write seam");
    list_->panel().SelectRow(2);
    const std::string name = list_->NameOfRow(2);
    const std::vector<uint8_t> older(3000, 0x5A);
    ASSERT_TRUE(test::WriteFileBytes(disk + "/" + name, older));

    for (const UiLanguage language : {kLanguageEnglish, kLanguageKorean}) {
        view_.notices.clear();
        auto backup = MakeBackup(language, options);
        BackUp(*backup);
        ASSERT_TRUE(backup->LastResult());
        EXPECT_EQ(backup->LastResult()->status, CopyStatus::DiskFull);
        EXPECT_EQ(view_.notices,
                  QStringList{language == kLanguageKorean
                                  ? QStringLiteral("\n녹화 저장에 실패했습니다.\n디스크 공간이 "
                                                   "부족합니다.")
                                  : QStringLiteral("\nThe backup failed.\nThe target disk is "
                                                   "full.")});
        EXPECT_EQ(test::ReadFileBytes(disk + "/" + name), older);
        EXPECT_EQ(FolderEntries(disk), QStringList{QString::fromStdString(name)});
    }
}

TEST_F(RecordedCard, AReadOnlyOrMissingTargetFolderIsReported) {
    const std::string readOnly = target_.file("read-only");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    test::ScratchMount mount(readOnly, 1 << 20, /*readOnly=*/true);
    const bool readOnlyWorks =
        mount.Mounted() || (::geteuid() != 0 && ::chmod(readOnly.c_str(), 0555) == 0);
    struct Case {
        std::string folder;
        CopyStatus status;
        const char* notice;
    };
    std::vector<Case> cases = {{target_.file("missing"), CopyStatus::TargetFolderMissing,
                                "\nThe backup failed.\nThe target folder does not exist."}};
    if (readOnlyWorks) {
        cases.push_back({readOnly, CopyStatus::TargetNotWritable,
                         "\nThe backup failed.\nThe target folder is not writable."});
    }
    for (const Case& c : cases) {
        view_.notices.clear();
        BackupOptions options;
        options.defaultFolder = QString::fromStdString(c.folder);
        auto backup = MakeBackup(kLanguageEnglish, options);
        BackUp(*backup);
        ASSERT_TRUE(backup->LastResult());
        EXPECT_EQ(backup->LastResult()->status, c.status) << c.folder;
        EXPECT_EQ(view_.notices, QStringList{QString::fromUtf8(c.notice)}) << c.folder;
    }
    ::chmod(readOnly.c_str(), 0755);
    if (!readOnlyWorks) {
        GTEST_SKIP() << "running as root without private mounts: no read-only folder";
    }
}

// Cards of small hand-made files whose type letter does not match their folder.
class MisplacedLetter : public testing::Test {
  protected:
    static void Put(const test::TempDir& card, const std::string& relative,
                    const std::string& text) {
        const std::string path = card.file(relative);
        ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        ASSERT_TRUE(test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    }
    // The catalogue of a hand-made card (the files are no recordings: no probing).
    static std::unique_ptr<CardList> List(const test::TempDir& card) {
        CatalogueOptions options;
        options.probe = [](const std::string&, int& seconds, int& frames) {
            seconds = 0;
            frames = 0;
        };
        return std::make_unique<CardList>(card.path(), options);
    }
    // Backs up `row` and returns the notices given.
    QStringList BackUpRow(CardList& list, int row) {
        view_.notices.clear();
        list.panel().SelectRow(row);
        BackupOptions options;
        options.defaultFolder = QString::fromStdString(target_.path());
        BackupAttachment backup(nullptr, list.panel(), list.catalogue(), kLanguageEnglish,
                                view_.Hooks(), options);
        BackUp(backup);
        return view_.notices;
    }

    test::TempDir target_;
    FakeView view_;
};

TEST_F(MisplacedLetter, AnEventNameInTheParkingFolderIsCopiedFromTheEventSlot) {
    test::TempDir card;
    Put(card, "EVENT/20221130_110000_E.CDR", "the event recording");
    Put(card, "PARK/20221130_120000_E.CDR", "the misplaced recording");
    auto list = List(card);
    ASSERT_EQ(list->panel().RowCount(), 2);
    ASSERT_EQ(list->NameOfRow(1), "20221130_120000_E.CDR");
    EXPECT_TRUE(BackUpRow(*list, 1).isEmpty());
    // Slot 0 of the event paths, under the entry's own name.
    EXPECT_EQ(Text(test::ReadFileBytes(target_.file("20221130_120000_E.CDR"))),
              "the event recording");
}

TEST_F(MisplacedLetter, AnEmptySlotOrAnUnknownLetterIsReported) {
    const char* const parkFiles[] = {
        "PARK/20221130_120000_E.CDR",  // no event recording at all: the slot is empty
        "PARK/20221130_130000_X.CDR",  // a letter outside E, I, P, T
    };
    for (const char* parkFile : parkFiles) {
        test::TempDir card;
        ::mkdir(card.file("EVENT").c_str(), 0755);
        Put(card, parkFile, "a recording");
        auto list = List(card);
        ASSERT_EQ(list->panel().RowCount(), 1) << parkFile;
        EXPECT_EQ(BackUpRow(*list, 0),
                  QStringList{"\nThe backup failed.\nNo file of this recording on the card."})
            << parkFile;
        EXPECT_TRUE(FolderEntries(target_.path()).isEmpty()) << parkFile;
    }
}

}  // namespace
}  // namespace kestro
