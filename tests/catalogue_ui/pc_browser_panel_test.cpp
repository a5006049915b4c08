// The PC list panel as a real widget over temporary folders standing in for drives:
// the drive list, folder listings, going down and up, playing a file, and keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/ui/list_messages.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/report_ctrl.h"
#include "media/recording_reader.h"
#include "tests/catalogue/message_log.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

// The mark may stand anywhere in the name, as "trip.AVI.bak" shows, but its dot and its case
// count: ".avi" and ".AVI" match, while "Clip.Avi" and a bare "AVI" do not.
TEST(PcBrowserPanel, RecordingNames) {
    struct Case {
        const char* name;
        bool recording;
    };
    for (const Case& c :
         {Case{"a.CDR", true}, Case{"a.pdr", true}, Case{"trip.AVI.bak", true}, Case{"x.avi", true},
          Case{"clip.Avi", false}, Case{"a.mp4", false}, Case{"AVI", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRecordingName(c.name), c.recording);
    }
}

// Two "drives": one with folders and files, one empty.
struct Drives {
    // Folders come before files because "A/deep.avi" can be created only once "A" exists. The set
    // mixes names a listing shows with names it must leave out: ".hidden", "note.txt" and
    // "Clip.Avi".
    Drives() {
        const QString root = full.path();
        for (const char* folder : {"b", "A", ".hidden", "A/inner"}) {
            QDir(root).mkpath(folder);
        }
        for (const char* file : {"x.cdr", "trip.AVI.bak", "note.txt", "Clip.Avi", "A/deep.avi"}) {
            QFile f(root + "/" + file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // The trailing slash matters to the expected paths. The panel joins a child with another "/",
    // so a root "/tmp/d/" leads to "/tmp/d//A", and the tests spell their paths with that doubled
    // slash.
    std::string FullRoot() const { return full.path().toStdString() + "/"; }
    // The lambda holds copies of both paths, so it does not refer back to this object. The empty
    // drive is given first, which means that leaving it out also shifts the row of the full one.
    PcBrowserPanel::DriveRoots Roots() const {
        return [a = FullRoot(), b = empty.path().toStdString() + "/"] {
            return std::vector<std::string>{b, a};
        };
    }
    QTemporaryDir full;
    QTemporaryDir empty;
};

struct Panel {
    Panel() : panel(nullptr, drives.Roots()) {
        panel.SetMessageTarget(&log);
        panel.resize(260, 300);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The constructor returns with the drive list complete, so a test can read rows or open
        // the drive at once.
        EXPECT_TRUE(WaitComplete());
    }
    // Entering a folder changes the working directory of the whole process. This body runs before
    // the members are destroyed, so the process has left the temporary folders when they are
    // deleted, and the next test starts where this one did.
    ~Panel() { QDir::setCurrent(saved); }
    bool WaitComplete() {
        return log.PumpUntil([&] { return panel.ListingComplete(); });
    }
    // Pairs each row's text with its kind, written as a number in the tables below: 0 for a drive,
    // 1 for a folder or "..", 2 for a file.
    std::vector<std::pair<std::string, int>> Rows() const {
        std::vector<std::pair<std::string, int>> rows;
        for (int r = 0; r < panel.RowCount(); ++r) {
            rows.emplace_back(panel.RowText(r).toStdString(), panel.RowData(r));
        }
        return rows;
    }
    // Compares with the text as shown, so a name that is not UTF-8 has to be looked up in its
    // replaced form. The first match wins, and -1 means no such row.
    int RowOf(const std::string& text) const {
        for (int r = 0; r < panel.RowCount(); ++r) {
            if (panel.RowText(r).toStdString() == text) {
                return r;
            }
        }
        return -1;
    }
    // Double-clicks the row with `text` and waits for the listing it starts, if any.
    void Open(const std::string& text) {
        const int row = RowOf(text);
        // A failed ASSERT returns from this helper alone, and the calling test goes on. That is
        // also why the function returns void.
        ASSERT_GE(row, 0) << text;
        // visualRect answers in viewport coordinates, so the clicks below go to the viewport and
        // not to the list widget itself.
        const QPoint at = panel.List()->visualRect(panel.List()->model()->index(row, 0)).center();
        QTest::mouseClick(panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(panel.List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // Lets work queued by the double click run first, so that the wait does not simply find
        // the previous listing still complete.
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitComplete());
    }

    // The order of these members matters. The directory is saved before the panel can change it,
    // the panel's constructor uses the drives, and destruction in reverse ends the panel before
    // its message target and its folders.
    QString saved = QDir::currentPath();
    Drives drives;
    test::MessageLog log;
    PcBrowserPanel panel;
};

// Two roots are offered but one row appears, since the empty drive is dropped. The row's text is
// the root path with its trailing slash.
TEST(PcBrowserPanel, StartsAtTheDrivesThatHoldSomething) {
    Panel p;
    EXPECT_TRUE(p.panel.AtDriveList());
    EXPECT_EQ(p.panel.BrowseDepth(), 0);
    EXPECT_EQ(p.Rows(), (std::vector<std::pair<std::string, int>>{{p.drives.FullRoot(), 0}}));
    EXPECT_EQ(p.panel.List()->GetItemImage(0), kBrowseDrive);
}

TEST(PcBrowserPanel, GoesDownAndUpThroughFoldersBackToTheDrives) {
    Panel p;
    const std::string root = p.drives.FullRoot();
    struct Step {
        const char* open;
        std::string path;
        int depth;
        std::vector<std::pair<std::string, int>> rows;
    };
    // ".." comes first, then the folders, then the recordings, each group in name order.
    const std::vector<std::pair<std::string, int>> rootRows = {
        {"..", 1}, {"A", 1}, {"b", 1}, {"trip.AVI.bak", 2}, {"x.cdr", 2}};
    // Each step starts where the one before ended, so the steps cannot be reordered. Going up
    // restores the very string used on the way down: from root + "/A" back to root, and from there
    // to an empty path at depth 0.
    const std::vector<Step> steps = {
        {"", root, 1, rootRows},
        {"A", root + "/A", 2, {{"..", 1}, {"inner", 1}, {"deep.avi", 2}}},
        {"inner", root + "/A/inner", 3, {{"..", 1}}},
        {"..", root + "/A", 2, {{"..", 1}, {"inner", 1}, {"deep.avi", 2}}},
        {"..", root, 1, rootRows},
        {"..", "", 0, {{root, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.path);
        // A step without a name opens the drive's row, whose text is a temporary path known only
        // at run time.
        p.Open(*s.open ? s.open : root);
        EXPECT_EQ(p.panel.BrowsePath(), s.path);
        EXPECT_EQ(p.panel.BrowseDepth(), s.depth);
        EXPECT_EQ(p.panel.AtDriveList(), s.depth == 0);
        EXPECT_EQ(p.Rows(), s.rows);
        EXPECT_TRUE(p.panel.ListingRestarted());
    }
}

// The message carries a row number and no path. Whoever receives it finds the path in
// BrowseFiles() at that row, so this list must stay parallel to the rows shown, ".." included.
TEST(PcBrowserPanel, PlayingAFilePostsItsRowAndKeepsFullPathsPerRow) {
    Panel p;
    const std::string root = p.drives.FullRoot();
    p.Open(root);
    const int row = p.RowOf("x.cdr");
    p.Open("x.cdr");
    // The play message is posted, not sent, so it reaches the log only when the queue is flushed.
    QCoreApplication::sendPostedEvents(&p.log);
    ASSERT_FALSE(p.log.entries.empty());
    EXPECT_EQ(p.log.entries.back().number, IdNumber(ListMessage::UM_PLAY_FROM_PC));
    EXPECT_EQ(p.log.entries.back().wParam, row);
    EXPECT_TRUE(p.panel.ItemChosen());
    // Opening a folder sets this flag, as the steps of the test above check; playing a file must
    // leave it clear.
    EXPECT_FALSE(p.panel.ListingRestarted());
    const auto& files = p.panel.BrowseFiles();
    ASSERT_EQ(static_cast<int>(files.size()), p.panel.RowCount());
    EXPECT_EQ(files[row].kind, kBrowseFile);
    EXPECT_EQ(files[row].text, root + "/x.cdr");
    // Entry 0 belongs to "..", so entry 1 is the folder "A".
    EXPECT_EQ(files[1].kind, kBrowseFolder);
    EXPECT_EQ(p.panel.BrowsePath(), root);
}

// File names are bytes: names that are not UTF-8 are shown with replacement characters,
// and their folders are entered and their recordings opened by the original bytes.
TEST(PcBrowserPanel, NamesThatAreNotUtf8AreEnteredAndPlayedByTheirBytes) {
    struct Case {
        const char* what;
        std::string folder;
        std::string file;
        QString shownFolder;
        QString shownFile;
    };
    const QString bad(QChar::ReplacementCharacter);
    // Byte e9 opens a three-byte sequence that never follows, and ff is not valid anywhere in
    // UTF-8, so each becomes one replacement character. The last case is whole UTF-8 and must come
    // through unchanged.
    const std::vector<Case> cases = {
        {"Latin-1", "caf\xe9", "trip\xff.avi", "caf" + bad, "trip" + bad + ".avi"},
        // One replacement character for each byte of a sequence that is cut short.
        {"a cut UTF-8 sequence", "\xeb\x8f", "x\xed\x95.CDR", bad + bad, "x" + bad + bad + ".CDR"},
        {"UTF-8", "\xeb\x8f\x84\xeb\xa1\x9c", "\xec\xa3\xbc.AVI", QString::fromUtf8("\uB3C4\uB85C"),
         QString::fromUtf8("\uC8FC.AVI")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        const std::string root = p.drives.FullRoot();
        const std::string folder = root + c.folder;
        // The folder is made through std::filesystem because a path there keeps the bytes of a
        // std::string; a QString could not carry them unchanged.
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string file = folder + "/" + c.file;
        const std::vector<uint8_t> key = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5};
        // The empty files of Drives are enough to be listed, but this one is opened by the reader
        // at the end and so needs real content.
        ASSERT_TRUE(test::WriteAviFixture(file, {{test::FixtureStream::Video}}, {{0, key}}));

        p.Open(root);
        const int folderRow = p.RowOf(c.shownFolder.toStdString());
        ASSERT_GE(folderRow, 0);
        EXPECT_EQ(p.panel.RowData(folderRow), kBrowseFolder);
        p.Open(c.shownFolder.toStdString());
        EXPECT_EQ(p.panel.BrowsePath(), root + "/" + c.folder);
        // Path comparison goes by elements, so the doubled slash in the expected path does not
        // matter here, unlike in the string comparison above.
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root + "/" + c.folder));
        EXPECT_EQ(p.Rows(), (std::vector<std::pair<std::string, int>>{
                                {"..", kBrowseFolder}, {c.shownFile.toStdString(), kBrowseFile}}));

        p.Open(c.shownFile.toStdString());
        QCoreApplication::sendPostedEvents(&p.log);
        ASSERT_FALSE(p.log.entries.empty());
        EXPECT_EQ(p.log.entries.back().number, IdNumber(ListMessage::UM_PLAY_FROM_PC));
        ASSERT_EQ(p.panel.BrowseFiles().size(), 2u);
        const std::string played = p.panel.BrowseFiles()[1].text;
        EXPECT_EQ(played, root + "/" + c.folder + "/" + c.file);
        RecordingReader reader;
        ChannelInfo channels;
        // Opening the file proves that the stored path still names it on disk. A path rebuilt from
        // the shown text would hold replacement characters and name nothing.
        EXPECT_EQ(reader.OpenRecordingFile(played, channels), 1) << played;
        EXPECT_TRUE(channels.slot[0]);
    }
}

// A file given by its path (the command line, a later copy's hand-over): the list shows its
// folder as a browse from its drive would have reached it (".." climbs back to the drive
// list), and the file's row, named by its bytes and listed whatever its mark, is selected
// and played as a double click plays it.
TEST(PcBrowserPanel, AFileGivenByItsPathIsPlayedFromItsFolder) {
    QTemporaryDir elsewhere;  // on no drive of the list but "/"
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char* what;
        std::string folder;  // below the drive root, or below "/" for a file elsewhere
        std::string file;
        bool onDrive;
        bool whileListing;  // given while another listing runs
    };
    const std::vector<Case> cases = {
        {"in the drive's root", "", "x.cdr", true, false},
        {"two folders down", "A/inner", "20261201_080000_I.AVI", true, false},
        {"a name without a recording mark", "A", "clip", true, false},
        {"names that are not UTF-8", "caf\xe9", "trip\xff.avi", true, true},
        {"on no drive", elsewhere.path().toStdString().substr(1) + "/deep", "e.PDR", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        // For a file on no drive, the folder had its leading "/" cut off by substr(1), and "/" is
        // put back here as the root.
        const std::string root = c.onDrive ? p.drives.FullRoot() : "/";
        const std::string folder = c.folder.empty() ? root : root + c.folder;
        // The result is not checked, because it is false when the folder already exists, as it
        // does for "A/inner".
        std::filesystem::create_directories(folder);
        const std::string path = folder + (c.folder.empty() ? "" : "/") + c.file;
        ASSERT_TRUE(std::ofstream(path).good());  // by its bytes
        // The running listing is asserted first, since otherwise this case would not test a file
        // that arrives in the middle of one.
        if (c.whileListing) {
            p.panel.NavigateTo(root);
            ASSERT_TRUE(p.panel.ListingRunning());
        }
        p.panel.PlayFile(path);
        ASSERT_TRUE(p.WaitComplete());
        QCoreApplication::sendPostedEvents(&p.log);

        // Each folder below the root adds "/" and its name and one level. "A/inner" gives root +
        // "/A/inner" at depth 3; an empty folder has no parts and stays at the root with depth 1.
        std::string browsePath = root;
        int depth = 1;
        for (const auto& part : std::filesystem::path(c.folder)) {
            browsePath += "/" + part.string();
            ++depth;
        }
        EXPECT_EQ(p.panel.BrowsePath(), browsePath);
        EXPECT_EQ(p.panel.BrowseDepth(), depth);
        const int row = p.RowOf(ShownName(c.file).toStdString());
        ASSERT_GE(row, 0);
        EXPECT_EQ(p.panel.RowData(row), kBrowseFile);
        EXPECT_EQ(p.panel.FirstSelectedRow(), row);
        ASSERT_FALSE(p.log.entries.empty());
        EXPECT_EQ(p.log.entries.back().number, IdNumber(ListMessage::UM_PLAY_FROM_PC));
        EXPECT_EQ(p.log.entries.back().wParam, row);
        ASSERT_EQ(static_cast<int>(p.panel.BrowseFiles().size()), p.panel.RowCount());
        const std::string played = p.panel.BrowseFiles()[row].text;
        // The two strings may differ by a doubled slash, so the check is whether they name the
        // same file.
        EXPECT_TRUE(std::filesystem::equivalent(played, path)) << played;

        // Bounded by the depth, so a ".." that fails to climb ends in a failed check and not in an
        // endless loop. From "A/inner" it takes three: to "A", to the root, to the drives.
        for (int up = 0; up < depth && !p.panel.AtDriveList(); ++up) {
            p.Open("..");
        }
        EXPECT_TRUE(p.panel.AtDriveList());
        EXPECT_EQ(p.panel.BrowseDepth(), 0);
    }
}

// A navigation before the file's folder is listed forgets the play.
TEST(PcBrowserPanel, ANavigationBeforeTheListingForgetsTheFileGiven) {
    Panel p;
    const std::string root = p.drives.FullRoot();
    p.Open(root);
    p.panel.PlayFile(root + "/x.cdr");
    // No events are pumped between the two calls, so the file's folder has had no chance to be
    // listed and the play is still pending.
    p.panel.NavigateTo(root + "/A");
    ASSERT_TRUE(p.WaitComplete());
    QCoreApplication::sendPostedEvents(&p.log);
    // Looks for the play message in the whole log, because a check of the last entry could miss
    // one posted earlier.
    for (const auto& entry : p.log.entries) {
        EXPECT_NE(entry.number, IdNumber(ListMessage::UM_PLAY_FROM_PC));
    }
}

TEST(PcBrowserPanel, EnterAndEscDoNothingAndBusyListsIgnoreDoubleClicks) {
    Panel p;
    // With a row selected, the keys have something to act on, so an empty log shows that they are
    // ignored.
    p.panel.SelectRow(0);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(p.panel.List(), key);
    }
    QCoreApplication::sendPostedEvents(&p.log);
    EXPECT_TRUE(p.log.entries.empty());
    EXPECT_TRUE(p.panel.AtDriveList());
    // Row 0 is still selected, so the double click has a drive to enter and it is the busy state
    // that holds it back.
    p.panel.SetListsBusy(true);
    p.panel.OnDoubleClick();
    EXPECT_TRUE(p.panel.AtDriveList());
    EXPECT_EQ(p.panel.BrowseDepth(), 0);
}

TEST(PcBrowserPanel, ARequestWhileAListingRunsStartsNoSecondOne) {
    Panel p;
    const std::string root = p.drives.FullRoot();
    p.Open(root);
    // The first request empties the list and lists the browse path; the second finds no
    // rows and starts nothing.
    p.panel.NavigateTo(root);
    p.panel.NavigateTo(root);
    EXPECT_TRUE(p.panel.ListingRunning());
    ASSERT_TRUE(p.WaitComplete());
    EXPECT_FALSE(p.panel.ListingRunning());
    // Rows from a second listing would appear here twice.
    EXPECT_EQ(p.Rows(), (std::vector<std::pair<std::string, int>>{
                            {"..", 1}, {"A", 1}, {"b", 1}, {"trip.AVI.bak", 2}, {"x.cdr", 2}}));
}

}  // namespace
}  // namespace kestro
