// A termination signal ends the event loop instead of the process, even when a thread
// started after the set-up (as a library's would be) installs its own handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/termination_signal.h"

namespace {

std::atomic<bool> g_foreignHandlerRan{false};

void ForeignHandler(int) {
    g_foreignHandlerRan = true;
}

TEST(TerminationSignals, EndTheEventLoopNotTheProcess) {
    ASSERT_TRUE(kestro::BlockTerminationSignals());
    int argc = 1;
    char name[] = "termination_signal_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ASSERT_TRUE(kestro::QuitOnTerminationSignals());
    // A library installing its own handler afterwards, as the browser engine does.
    struct sigaction foreign = {};
    foreign.sa_handler = &ForeignHandler;
    sigaction(SIGTERM, &foreign, nullptr);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Sent to the process from another thread started after the set-up.
        QTimer::singleShot(0,
                           [signal] { std::thread([signal] { kill(getpid(), signal); }).join(); });
        bool timedOut = false;
        QTimer::singleShot(10000, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(timedOut);
    }
    EXPECT_FALSE(g_foreignHandlerRan);

    // A program the viewer starts (the desktop's handler opening the manual is started
    // detached) keeps the signals' usual actions: its blocked set, as the kernel reports it,
    // holds none of them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("status"));
    QProcess child;  // grep leaves its signal mask as it found it (a shell would clear it)
    child.setProgram(QStringLiteral("grep"));
    child.setArguments({QStringLiteral("^SigBlk:"), QStringLiteral("/proc/self/status")});
    child.setStandardOutputFile(report);
    ASSERT_TRUE(child.startDetached());
    QElapsedTimer waited;
    waited.start();
    auto reportText = [&] {
        QFile file(report);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    while (!reportText().endsWith('\n') && waited.elapsed() < 10000) {
        QThread::msleep(20);
    }
    const QByteArray line = reportText().trimmed();
    ASSERT_TRUE(line.startsWith("SigBlk:")) << "the child wrote no report";
    bool ok = false;
    const qulonglong blocked = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << line.constData();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(blocked & (1ull << (signal - 1)), 0u) << "signal " << signal << " blocked";
    }
}

}  // namespace
