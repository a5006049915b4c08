// Start-up: command line, single instance, backup folder, the first window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <QDeadlineTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "app/card_attachment.h"
#include "app/kestro_ui_app.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/playback_attachment.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "platform/single_instance.h"
#include "tests/app/qt_gui_print.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

// Each row is one argument list with what ParseCommandLine must make of it. The rows fix some less
// obvious rules: everything after "--" is a file, even "--card"; a lone "-" is a file too;
// "--cards" is not accepted as "--card"; and help wins over an unknown option before it, so
// {"--bogus", "--help"} gives Help with status 0, not Fail with 2. Qt's own options are dropped
// together with their values, which is why "offscreen" and ":1" do not appear among the files.
TEST(CommandLine, OptionsFilesAndQtsOwnOptions) {
    using Action = CommandLine::Action;
    using Strings = std::vector<std::string>;
    const struct {
        Strings arguments;
        Action action;
        Strings cards;
        Strings files;
        int status;
    } cases[] = {
        {{}, Action::Run, {}, {}, 0},
        {{"--card", "/media/a", "--card=/b", "x.CDR", "/y/z.PDR"},
         Action::Run,
         {"/media/a", "/b"},
         {"x.CDR", "/y/z.PDR"},
         0},
        {{"f\xff.AVI", "-platform", "offscreen", "--style=fusion", "-reverse", "--display", ":1"},
         Action::Run,
         {},
         {"f\xff.AVI"},
         0},
        {{"--", "--card", "-x"}, Action::Run, {}, {"--card", "-x"}, 0},
        {{"-"}, Action::Run, {}, {"-"}, 0},
        {{"--bogus"}, Action::Fail, {}, {}, 2},
        {{"-x", "f.CDR"}, Action::Fail, {}, {}, 2},
        {{"--cards", "/e"}, Action::Fail, {}, {}, 2},
        {{"--card"}, Action::Fail, {}, {}, 2},  // no folder follows
        {{"--bogus", "--help"}, Action::Help, {}, {}, 0},
        {{"-h"}, Action::Help, {}, {}, 0},
        {{"a.CDR", "--version"}, Action::Version, {}, {"a.CDR"}, 0},
    };
    for (const auto& c : cases) {
        // The arguments joined by spaces, added to each failure message to show which row broke.
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << line;
        EXPECT_EQ(parsed.exitStatus, c.status) << line;
        // Compares two truth values, so it checks both directions: a failure must carry an error
        // text, and any other action must leave it empty.
        EXPECT_EQ(parsed.action == Action::Fail, !parsed.error.empty()) << line;
        // After a failure the contents of the two lists are left open, so they are not compared.
        if (c.action != Action::Fail) {
            EXPECT_EQ(parsed.cardFolders, c.cards) << line;
            EXPECT_EQ(parsed.files, c.files) << line;
        }
    }
}

// Files become absolute paths with their folder's real path (the name kept, whatever its
// bytes); a file that is missing, a folder, or in a missing folder fails with status 1 and
// names the file as it was given.
TEST(CommandLine, FilesAreResolvedAndChecked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself be reached through a symbolic link. Expected paths are built
    // from its real path, because resolved files are compared as exact strings. With a null second
    // argument realpath allocates the result, which is freed below once copied.
    char* real = ::realpath(QFile::encodeName(dir.path()).constData(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string top = real;
    std::free(real);
    // A folder with a recording's extension, so the check has to look at what the path is and not
    // at its name.
    std::filesystem::create_directories(top + "/sub/dir.CDR");
    for (const char* name : {"a.CDR", "caf\xe9.AVI"}) {
        ASSERT_TRUE(std::ofstream(top + "/sub/" + name).good());
    }
    // Gives the folder a second name: "link/a.CDR" must come out as top + "/sub/a.CDR", with the
    // link replaced by the folder it leads to.
    std::filesystem::create_directory_symlink(top + "/sub", top + "/link");
    const struct {
        std::string given;
        std::string resolved;  // empty: fails
        const char* reason;
    } cases[] = {
        {"sub/a.CDR", top + "/sub/a.CDR", ""},
        {"./link/../sub/caf\xe9.AVI", top + "/sub/caf\xe9.AVI", ""},
        {"link/a.CDR", top + "/sub/a.CDR", ""},
        {top + "/sub/a.CDR", top + "/sub/a.CDR", ""},
        {"missing.CDR", "", "No such file or directory"},
        {"none/a.CDR", "", "No such file or directory"},
        {"sub/dir.CDR", "", "Is a directory"},
        {"sub/", "", "Is a directory"},
    };
    for (const auto& c : cases) {
        CommandLine line = ParseCommandLine({"--card", "/c", c.given});
        // `top` is the folder that relative names start from; the process's own working folder is
        // not changed by the test.
        ResolveFiles(line, top);
        if (c.resolved.empty()) {
            EXPECT_EQ(line.action, CommandLine::Action::Fail) << c.given;
            EXPECT_EQ(line.exitStatus, 1) << c.given;
            EXPECT_EQ(line.error, c.given + ": " + c.reason);
        } else {
            EXPECT_EQ(line.action, CommandLine::Action::Run) << c.given;
            EXPECT_EQ(line.files, std::vector<std::string>{c.resolved}) << c.given;
        }
    }
}

// A fresh $HOME and configuration folder for one test.
class Startup : public testing::Test {
  protected:
    // Environment variables belong to the whole process, so the old values are saved before being
    // replaced and put back in TearDown for the tests that follow. A test must create its
    // application object after this has run, as the bodies below do.
    void SetUp() override {
        m_saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(".config").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("HOME", m_saved.first);
        qputenv("XDG_CONFIG_HOME", m_saved.second);
    }
    QTemporaryDir m_home;
    // The lock folder of this test alone: copies started within a test compete with each other,
    // not with another test or a running program.
    QTemporaryDir m_locks;
    std::pair<QByteArray, QByteArray> m_saved;
};

TEST_F(Startup, FirstCopyOpensTheWindowAndTheBackupFolder) {
    CKestroUIApp app(m_locks.path());
    ASSERT_TRUE(
        app.InitInstance(ParseCommandLine({"--card", "/tmp/card-a", "--card", "/tmp/card-b"})));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(QDir(m_home.filePath("Blackbox")).exists());
    EXPECT_EQ(frame->View()->CardFolders(), QStringList({"/tmp/card-a", "/tmp/card-b"}));
    EXPECT_EQ(frame->minimumSize(), QSize(1010, 480));
    EXPECT_TRUE(frame->View()->LayoutReady());
    // 1200 by 700 where the screen allows it, centred on the work area.
    const QRect area = frame->screen()->availableGeometry();
    // The order matters: the size is first cut to the work area, then raised to the minimum, so
    // the minimum wins on a small screen. A work area of 800 x 900 gives 800 x 700 and then 1010 x
    // 700.
    const QSize expected = QSize(1200, 700).boundedTo(area.size()).expandedTo(QSize(1010, 480));
    EXPECT_EQ(frame->size(), expected);
    // Centres are whole pixels, so an odd difference between window and work area can put them one
    // pixel apart.
    EXPECT_LE(std::abs(frame->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame->geometry().center().y() - area.center().y()), 1);
}

TEST_F(Startup, ExistingBackupFolderIsFine) {
    // The subfolder stands for earlier contents: it must still be there after start-up, which
    // shows that the backup folder was not emptied or recreated.
    ASSERT_TRUE(QDir(m_home.path()).mkpath("Blackbox/old"));
    CKestroUIApp app(m_locks.path());
    EXPECT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(QDir(m_home.filePath("Blackbox/old")).exists());
}

TEST_F(Startup, SecondCopyIsRefusedInEnglishAndLeavesTheFirstAlone) {
    CKestroUIApp first(m_locks.path());
    ASSERT_TRUE(first.InitInstance({}));

    QString shownText, shownTitle;
    // The timer must be set before InitInstance, which stays in the message box's own event loop
    // until the box is closed. The timer fires inside that loop, reads the box and clicks OK,
    // letting InitInstance return. If no box is up by then, the strings stay empty and the
    // comparisons below fail.
    QTimer::singleShot(20, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownTitle = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // `first` is still alive here and holds the lock in the same folder, which is what makes this
    // copy the second one.
    CKestroUIApp second(m_locks.path());
    EXPECT_FALSE(second.InitInstance({}));
    EXPECT_EQ(shownText, QStringLiteral("The program is already running."));
    EXPECT_EQ(shownTitle, QStringLiteral("Kestro"));
    EXPECT_EQ(second.MainFrame(), nullptr);
    EXPECT_TRUE(first.MainFrame()->isVisible());
    EXPECT_TRUE(QFile::exists(QDir(m_locks.path()).filePath("Vantrel.lock")));
}

// When the lock file cannot be created (here its folder would be below a file), the viewer
// says why and does not start: a second copy could not be told apart.
TEST_F(Startup, ALockFileThatCannotBeCreatedIsReportedAndNothingStarts) {
    {
        // An ordinary file where the lock path needs a folder. The inner block closes it before
        // the application starts.
        QFile file(QDir(m_locks.path()).filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = QDir(m_locks.path()).filePath("file/locks");
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QTimer::singleShot(20, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownIcon = box->icon();
            box->button(QMessageBox::Ok)->click();
        }
    });
    CKestroUIApp app(folder);
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_EQ(shownIcon, QMessageBox::Critical);
    // The reason is taken from the standard library's message for not_a_directory, so the test
    // does not depend on how the platform words it.
    EXPECT_EQ(shownText,
              QStringLiteral("The program cannot start: its lock file %1 cannot be created (%2).")
                  .arg(QDir(folder).filePath("Vantrel.lock"),
                       QString::fromStdString(
                           std::make_error_code(std::errc::not_a_directory).message())));
}

// Waits (running the event loop) until `done`; false after 30 s.
bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    // The condition is tested before the deadline, so one that is already true succeeds without
    // running any events. Each round handles events for at most about 20 ms, then both are looked
    // at again.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The files of the command line play from the PC list, shown at their folder; a file a later
// copy hands over (named by bytes that are not UTF-8) then plays in the same window.
TEST_F(Startup, FilesGivenOrHandedOverPlayFromThePcList) {
    const std::string folder = QFile::encodeName(m_home.filePath("clips")).toStdString();
    const std::string first = folder + "/20261201_080000_I.AVI";
    const std::string handed = folder + "/other \xe9/20261201_090000_E.CDR";
    std::filesystem::create_directories(folder + "/other \xe9");
    for (const std::string& file : {first, handed}) {
        // Makes a short real recording for each path with the cardgen tool. The single quotes keep
        // the space in the folder name from splitting the argument.
        ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen --file '" + file +
                               "' --seconds 2 --size 160x90 >/dev/null")
                                  .c_str()),
                  0);
    }
    CKestroUIApp app(m_locks.path());
    CommandLine options = ParseCommandLine({first});
    ResolveFiles(options, "/");
    ASSERT_TRUE(app.InitInstance(options));
    CKestroUIView* view = app.MainFrame()->View();
    CardAttachment* cards = view->Cards();
    PcBrowserPanel& pc = cards->PcPanel();
    // True once the marked row of the PC list is the file at `path` and the engine plays from that
    // list. The row and the empty path are ruled out first, since std::filesystem::equivalent
    // throws for a path that does not exist. It compares the files themselves, so a different
    // spelling of the same path still matches.
    const auto playing = [&](const std::string& path) {
        const int row = pc.MarkedRow();
        return row >= 0 && cards->PcRowPath(row) != "" &&
               std::filesystem::equivalent(cards->PcRowPath(row), path) &&
               view->Playback()->engine().activeList() == ActiveList::Pc;
    };
    ASSERT_TRUE(PumpUntil([&] { return playing(first); }));
    EXPECT_EQ(view->VisibleTab(), 1);
    EXPECT_TRUE(pc.isVisible());
    EXPECT_EQ(pc.RowName(pc.MarkedRow()), "20261201_080000_I.AVI");

    std::error_code error;
    bool handedOver = false;
    // The hand-over runs in its own thread because this one has to keep running the event loop,
    // where the first copy's window lives, while the later copy waits for its answer.
    std::thread later(
        [&] { handedOver = SingleInstance::HandOver(m_locks.path(), {handed}, 10000, error); });
    // The result is kept and asserted only after join: an ASSERT that left the test earlier would
    // destroy a running thread, which ends the whole process. Joining first also makes
    // `handedOver` and `error` ready to read.
    const bool played = PumpUntil([&] { return playing(handed); });
    later.join();
    EXPECT_TRUE(handedOver) << error.message();
    ASSERT_TRUE(played);
    EXPECT_EQ(pc.RowName(pc.MarkedRow()), "20261201_090000_E.CDR");
}

}  // namespace
}  // namespace kestro
