// Start-up: command line, single instance, backup folder, the first window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <system_error>

#include "app/kestro_ui_app.h"
#include "app/main_frame.h"
#include "tests/app/qt_gui_print.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

TEST(CommandLine, CardFoldersAreCollectedAndTheRestLeftAlone) {
    const struct {
        QStringList arguments;
        QStringList cards;
        QStringList others;
    } cases[] = {
        {{}, {}, {}},
        {{"--card", "/media/a"}, {"/media/a"}, {}},
        {{"--card", "/a", "--card", "/b"}, {"/a", "/b"}, {}},
        {{"--card=/c", "-x", "--card", "/d"}, {"/c", "/d"}, {"-x"}},
        {{"--verbose", "file"}, {}, {"--verbose", "file"}},
        {{"--card"}, {}, {"--card"}},  // no folder follows
        {{"--cards", "/e"}, {}, {"--cards", "/e"}},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.cardFolders, c.cards) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.otherArguments, c.others) << c.arguments.join(' ').toStdString();
    }
}

// A fresh $HOME and configuration folder for one test.
class Startup : public testing::Test {
  protected:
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
    QTemporaryDir m_locks;
    std::pair<QByteArray, QByteArray> m_saved;
};

TEST_F(Startup, FirstCopyOpensTheWindowAndTheBackupFolder) {
    CKestroUIApp app(m_locks.path());
    ASSERT_TRUE(app.InitInstance({"--card", "/tmp/card-a", "--card", "/tmp/card-b"}));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(QDir(m_home.filePath("Blackbox")).exists());
    EXPECT_EQ(frame->View()->CardFolders(), QStringList({"/tmp/card-a", "/tmp/card-b"}));
    EXPECT_EQ(frame->minimumSize(), QSize(1010, 480));
    EXPECT_TRUE(frame->View()->LayoutReady());
    // 1200 by 700 where the screen allows it, centred on the work area.
    const QRect area = frame->screen()->availableGeometry();
    const QSize expected = QSize(1200, 700).boundedTo(area.size()).expandedTo(QSize(1010, 480));
    EXPECT_EQ(frame->size(), expected);
    EXPECT_LE(std::abs(frame->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame->geometry().center().y() - area.center().y()), 1);
}

TEST_F(Startup, ExistingBackupFolderIsFine) {
    ASSERT_TRUE(QDir(m_home.path()).mkpath("Blackbox/old"));
    CKestroUIApp app(m_locks.path());
    EXPECT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(QDir(m_home.filePath("Blackbox/old")).exists());
}

TEST_F(Startup, SecondCopyIsRefusedInEnglishAndLeavesTheFirstAlone) {
    CKestroUIApp first(m_locks.path());
    ASSERT_TRUE(first.InitInstance({}));

    QString shownText, shownTitle;
    QTimer::singleShot(20, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownTitle = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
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
    EXPECT_EQ(shownText,
              QStringLiteral("The program cannot start: its lock file %1 cannot be created (%2).")
                  .arg(QDir(folder).filePath("Vantrel.lock"),
                       QString::fromStdString(
                           std::make_error_code(std::errc::not_a_directory).message())));
}

}  // namespace
}  // namespace kestro
