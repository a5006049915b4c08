// Start-up services: language choice, single instance, backup folder, profile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backup_folder.h"
#include "platform/profile.h"
#include "platform/single_instance.h"
#include "platform/ui_language.h"
#include "tests/app/qt_print.h"

namespace kestro {
namespace {

// Only the exact lower-case name counts: a prefix ("k"), a longer name ("eng"), another case
// ("KO") and the empty name all give kLanguageOther.
TEST(UiLanguage, WholeLanguageNameDecides) {
    const struct {
        const char16_t* name;
        UiLanguage language;
    } cases[] = {
        {u"ko", kLanguageKorean}, {u"en", kLanguageEnglish}, {u"ja", kLanguageJapanese},
        {u"kok", kLanguageOther},  // Konkani, not Korean
        {u"k", kLanguageOther},   {u"eng", kLanguageOther},  {u"jav", kLanguageOther},
        {u"de", kLanguageOther},  {u"KO", kLanguageOther},   {u"", kLanguageOther},
        {u"C", kLanguageOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageFromName(QStringView(c.name)), c.language)
            << QString::fromUtf16(c.name).toStdString();
    }
}

// Runs both steps together: the locale is cut to its language name, then the name is looked up.
// "ko_KR" must lose its territory to match, while "kok_IN" must keep all three letters, or its
// first two would read as Korean.
TEST(UiLanguage, LocalesGiveTheirLanguageName) {
    const struct {
        const char* locale;
        UiLanguage language;
    } cases[] = {
        {"ko_KR", kLanguageKorean},  {"ko", kLanguageKorean},      {"en_US", kLanguageEnglish},
        {"en_GB", kLanguageEnglish}, {"ja_JP", kLanguageJapanese}, {"kok_IN", kLanguageOther},
        {"de_DE", kLanguageOther},   {"C", kLanguageOther},
    };
    for (const auto& c : cases) {
        const QLocale locale{QString::fromLatin1(c.locale)};
        EXPECT_EQ(LanguageFromName(LanguageNameOf(locale)), c.language) << c.locale;
    }
    // The table cannot tell "kok" from some other unknown name, as both give kLanguageOther, so
    // the name itself is checked here.
    EXPECT_EQ(LanguageNameOf(QLocale(QStringLiteral("kok_IN"))), QStringLiteral("kok"));
}

// A second process holding the lock, like a running copy of the viewer.
class LockHolder {
  public:
    // Starts this same test program in its lock-holding mode. The child prints its line only after
    // it has tried the lock, so once the line is read the outcome is settled. A child that fails
    // to start or says nothing within 10 seconds leaves the answer empty, which the tests' check
    // for "held" catches.
    explicit LockHolder(const QString& dir) {
        m_process.start(QCoreApplication::applicationFilePath(), {"--hold-lock", dir});
        m_process.waitForStarted();
        m_process.waitForReadyRead(10000);
        m_answer = QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~LockHolder() { Release(); }
    QString answer() const { return m_answer; }
    // Does nothing once the child has ended, so the destructor may follow an explicit Release or
    // Kill.
    void Release() {
        if (m_process.state() != QProcess::NotRunning) {
            // End of input ends the child's read loop; it then returns normally and its
            // SingleInstance is destroyed, unlike after Kill.
            m_process.closeWriteChannel();
            m_process.waitForFinished(10000);
        }
    }
    // The child gets no chance to clean up, so its lock file stays. Waiting for its end matters:
    // the next Acquire must meet a dead owner, not a dying one.
    void Kill() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

  private:
    QProcess m_process;
    QString m_answer;
};

TEST(SingleInstance, SecondCopyIsRefusedWhileTheFirstRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LockHolder first(dir.path());
    ASSERT_EQ(first.answer(), QStringLiteral("held"));
    EXPECT_TRUE(QFile::exists(dir.filePath("Vantrel.lock")));

    SingleInstance second(dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::OtherCopy);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(QFile::exists(dir.filePath("Vantrel.lock")));  // the first copy's lock stays

    // Returns after the child has ended, so the third attempt does not race with it. The refused
    // second object still exists then and must not stand in the way.
    first.Release();
    SingleInstance third(dir.path());
    EXPECT_EQ(third.Acquire(), SingleInstance::Result::Held);
    EXPECT_TRUE(third.IsHeld());
}

TEST(SingleInstance, LockOfAnEndedCopyIsTakenOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LockHolder crashed(dir.path());
    ASSERT_EQ(crashed.answer(), QStringLiteral("held"));
    crashed.Kill();
    ASSERT_TRUE(QFile::exists(dir.filePath("Vantrel.lock")));  // left behind

    SingleInstance next(dir.path());
    // The file alone does not mean the lock is held: its owner is gone, so Acquire must succeed
    // although the file was there first.
    EXPECT_EQ(next.Acquire(), SingleInstance::Result::Held);
    EXPECT_TRUE(next.IsHeld());
}

TEST(SingleInstance, SameProcessHoldsOnce) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::Held);
    EXPECT_EQ(first.Acquire(), SingleInstance::Result::Held);  // asking again keeps it
    // The lock belongs to the object, not to the process: a second object on the same folder is
    // refused even here.
    SingleInstance second(dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::OtherCopy);
}

// A missing folder is created and holds the lock; a folder that cannot be made (its place
// or its parent's is a file) is reported with the system's reason, and no copy runs
// unlocked.
TEST(SingleInstance, AMissingFolderIsCreatedAnUnusableOneIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile file(dir.filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* folder;
        SingleInstance::Result result;
        std::errc error;
    } cases[] = {
        {"missing/deeper", SingleInstance::Result::Held, std::errc{}},
        {"file", SingleInstance::Result::CannotCreate, std::errc::not_a_directory},
        {"file/below", SingleInstance::Result::CannotCreate, std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        SingleInstance instance(dir.filePath(c.folder));
        EXPECT_EQ(instance.Acquire(), c.result) << c.folder;
        EXPECT_EQ(instance.IsHeld(), c.result == SingleInstance::Result::Held) << c.folder;
        if (c.result == SingleInstance::Result::Held) {
            EXPECT_TRUE(QFile::exists(instance.LockPath())) << c.folder;
        } else {
            // Equality of error codes compares the category as well as the number, so Error() must
            // give a generic-category code; the same errno in the system category would not match.
            EXPECT_EQ(instance.Error(), std::make_error_code(c.error))
                << c.folder << ": " << instance.Error().message();
        }
    }
}

// A later copy's hand-over, on its own thread (it waits for the answer) while the copy that
// holds the lock runs its event loop. Gives HandOver's result.
bool HandOverWhileListening(const QString& dir, const std::vector<std::string>& paths,
                            int timeout_ms, std::error_code& error) {
    // Made before the thread starts, because the thread posts its quit to this loop.
    QEventLoop loop;
    bool handed = false;
    std::thread later([&] {
        handed = SingleInstance::HandOver(dir, paths, timeout_ms, error);
        // Posted, not called: if the hand-over ends before exec() has started, a direct quit would
        // be lost and the loop would run on, while a queued one waits for it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The thread writes `handed` and `error`; only after the join may they be read here.
    later.join();
    return handed;
}

// The copy holding the lock takes a later copy's paths byte for byte (names that are not
// UTF-8, spaces, newlines) once per hand-over and answers it; a socket left behind by an
// ended copy does not stand in the way.
TEST(SingleInstance, ALaterCopyHandsItsPathsToTheCopyHoldingTheLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Made before the stale socket because it knows the socket's path; the lock is not taken yet.
    SingleInstance first(dir.path());
    {
        // What a killed copy leaves: the socket's file, nobody listening.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed first, so the path copied in below is followed by a zero byte that ends it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(first.SocketPath());
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // Binding creates the socket's file, and closing the descriptor does not remove it, so
        // Listen finds its path already occupied.
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::Held);
    std::vector<std::vector<std::string>> received;
    // Each call adds one entry holding its whole batch, so the size of `received` counts
    // hand-overs, not paths.
    ASSERT_TRUE(first.Listen([&](std::vector<std::string> paths) { received.push_back(paths); }))
        << first.Error().message();

    // The second batch holds three paths. Using newlines as separators would make four of them,
    // and a trip through UTF-8 text would change the bytes \xe9 and \xff. The relative path must
    // arrive as given.
    const std::vector<std::string> batches[] = {
        {"/media/card/DRIVE/20261130_120000_I.CDR"},
        {"/home/u/caf\xe9 \xff/clip.AVI", "/home/u/two\nlines.PDR", "relative.CDR"},
    };
    for (const auto& paths : batches) {
        std::error_code error;
        EXPECT_TRUE(HandOverWhileListening(dir.path(), paths, 10000, error)) << error.message();
    }
    // Four paths in two hand-overs make two entries. The assertion also guards the indexing below.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], batches[0]);
    EXPECT_EQ(received[1], batches[1]);
}

// Nothing to hand over to: no copy listens (none runs, or it has ended and taken its socket
// away), or the copy holding the lock does not answer in time (it hangs).
TEST(SingleInstance, AHandOverNobodyTakesFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::error_code error;
    // No copy has used this folder yet, so there is no socket file; the error says so at once
    // instead of using up the 10 seconds.
    EXPECT_FALSE(SingleInstance::HandOver(dir.path(), {"/a.CDR"}, 10000, error));
    EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
    {
        SingleInstance ended(dir.path());
        ASSERT_EQ(ended.Acquire(), SingleInstance::Result::Held);
        ASSERT_TRUE(ended.Listen([](std::vector<std::string>) {}));
        EXPECT_TRUE(QFile::exists(ended.SocketPath()));
    }
    // `ended` was destroyed with its block and took the socket file along, so the error is the
    // same as for a copy that never ran. A file left behind would lead to a refused connection
    // instead.
    EXPECT_FALSE(SingleInstance::HandOver(dir.path(), {"/a.CDR"}, 10000, error));
    EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));

    SingleInstance hung(dir.path());
    ASSERT_EQ(hung.Acquire(), SingleInstance::Result::Held);
    ASSERT_TRUE(hung.Listen([](std::vector<std::string>) { ADD_FAILURE() << "taken"; }));
    // No event loop runs here, so the listening copy never reads.
    EXPECT_FALSE(SingleInstance::HandOver(dir.path(), {"/a.CDR"}, 200, error));
    // The socket exists and listens, so this is neither a missing file nor a refusal: the wait for
    // an answer runs out after 200 ms.
    EXPECT_EQ(error, std::make_error_code(std::errc::timed_out));
}

TEST(SingleInstance, LockLivesInTheRuntimeFolderElseTemp) {
    QTemporaryDir runtime;
    // The variable belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which let the test run on to that point after a failure.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::DefaultDirectory(), runtime.path());
    EXPECT_EQ(SingleInstance().LockPath(), runtime.filePath("Vantrel.lock"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::DefaultDirectory(), QDir::tempPath());
    // A variable naming a folder that does not exist counts like an unset one: the temp folder is
    // used.
    qputenv("XDG_RUNTIME_DIR", runtime.filePath("missing").toLocal8Bit());
    EXPECT_EQ(SingleInstance::DefaultDirectory(), QDir::tempPath());
    // qgetenv gives an empty array for an unset variable and for an empty one; both are restored
    // as unset.
    if (saved.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", saved);
    }
}

// Points $HOME at a fresh folder for one test.
class FreshHome : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_saved = qgetenv("HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    // Runs also when a test body stops at a failed ASSERT, so later tests get the real home back.
    // The temporary folder is removed after this, with the fixture.
    void TearDown() override { qputenv("HOME", m_saved); }
    QTemporaryDir m_home;
    QByteArray m_saved;
};

using BackupFolder = FreshHome;

TEST_F(BackupFolder, CreatedInHomeAndExistingOneIsFine) {
    EXPECT_EQ(BackupFolderPath(), m_home.filePath("Blackbox"));
    EXPECT_TRUE(CreateBackupFolder());
    EXPECT_TRUE(QDir(m_home.filePath("Blackbox")).exists());
    // A file put inside shows that the second call neither empties nor remakes the folder.
    QFile kept(m_home.filePath("Blackbox/kept.CDR"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_TRUE(CreateBackupFolder());  // already there: nothing changes
    EXPECT_TRUE(QFile::exists(m_home.filePath("Blackbox/kept.CDR")));
}

TEST_F(BackupFolder, UncreatableFolderIsOnlyReported) {
    QFile blocker(m_home.filePath("Blackbox"));  // a plain file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Something of that name exists, but it is not a folder, so the call must not take it for
    // success.
    EXPECT_FALSE(CreateBackupFolder());
}

TEST(Profile, SectionNamesIgnoreCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestro.conf");
    {
        Profile profile(path);
        EXPECT_EQ(profile.GetInt("Int", kSpeedUnitKey, 1), 1);  // missing: the default
        // Written as 0 while the reads below pass 1 as the default, so a section that was not
        // found would show up as 1.
        EXPECT_TRUE(profile.WriteInt("int", kSpeedUnitKey, 0));
        EXPECT_EQ(profile.GetInt("Int", kSpeedUnitKey, 1), 0);
        EXPECT_EQ(profile.GetInt("INT", kSpeedUnitKey, 1), 0);
        EXPECT_TRUE(profile.WriteInt("Int", kSpeedUnitKey, 1));  // same section, any spelling
        // The default 7 was never written, so a result of 1 can only come from the second write.
        EXPECT_EQ(profile.GetInt("int", kSpeedUnitKey, 7), 1);
    }
    // Read only after the profile is destroyed, so whatever it wrote by then is in the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // One occurrence means the write under "Int" replaced the value in the existing section
    // instead of adding a second one; the section keeps the spelling it was first written with.
    EXPECT_EQ(text.count(QStringLiteral("m_gps_speed_unit_km")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[int]"))) << text.toStdString();
}

TEST(Profile, ReadsValuesWrittenByHandAndIgnoresNonNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestro.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[INT]\nm_gps_speed_unit_km=0\nother=abc\n");
    file.close();
    Profile profile(path);
    EXPECT_EQ(profile.GetInt("Int", kSpeedUnitKey, 1), 0);
    // Text that is no number gives the caller's default, 5, not the 0 a failed conversion would
    // leave.
    EXPECT_EQ(profile.GetInt("Int", "other", 5), 5);
    // The key exists, but under another section, so it must not be found here.
    EXPECT_EQ(profile.GetInt("Other", kSpeedUnitKey, 3), 3);
}

TEST(Profile, UserProfileLivesInTheConfigFolder) {
    Profile profile;
    // Only the path is compared. The generic config location carries no application name, so the
    // profile adds its own folder: with ~/.config it is ~/.config/Kestro/Kestro.conf.
    EXPECT_EQ(profile.FilePath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/Kestro/Kestro.conf"));
}

}  // namespace
}  // namespace kestro
