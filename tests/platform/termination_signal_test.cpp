// A termination signal ends the event loop instead of the process, even when a thread
// started after the set-up (as a library's would be) installs its own handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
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
}

}  // namespace
