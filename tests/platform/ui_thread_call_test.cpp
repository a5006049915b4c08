// Synchronous calls from a worker into the user-interface thread: they run there and are
// waited for, they give up when the worker is stopped, and a call given up never runs.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

#include "platform/ui_thread_call.h"
#include "tests/catalogue/message_log.h"

namespace kestro {
namespace {

using test::MessageLog;

TEST(UiThreadCaller, RunsOnTheTargetThreadAndWaits) {
    MessageLog target;
    UiThreadCaller caller(&target);
    std::atomic<bool> returned{false};
    bool ranOnTargetThread = false;
    int value = 0;
    int seenAfterCall = -1;
    std::thread worker([&] {
        const bool ok = caller.Call([&] {
            ranOnTargetThread = QThread::currentThread() == target.thread();
            value = 7;
        });
        seenAfterCall = ok ? value : -2;
        returned = true;
    });
    EXPECT_TRUE(target.PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnTargetThread);
    EXPECT_EQ(seenAfterCall, 7);
}

TEST(UiThreadCaller, OnTheTargetThreadRunsAtOnce) {
    MessageLog target;
    UiThreadCaller caller(&target);
    int runs = 0;
    EXPECT_TRUE(caller.Call([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(UiThreadCaller, SendDeliversTheMessageBeforeReturning) {
    MessageLog target;
    UiThreadCaller caller(&target);
    std::atomic<bool> returned{false};
    size_t loggedWhenReturned = 0;
    target.onMessage = [&](int) { EXPECT_FALSE(returned.load()); };
    std::thread worker([&] {
        caller.Send(1037, 5);
        loggedWhenReturned = target.entries.size();  // read after the handler has run
        returned = true;
    });
    EXPECT_TRUE(target.PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(loggedWhenReturned, 1u);
    ASSERT_EQ(target.entries.size(), 1u);
    EXPECT_EQ(target.entries[0].number, 1037);
    EXPECT_EQ(target.entries[0].wParam, 5);
    EXPECT_TRUE(target.entries[0].onOwnThread);
}

// The owner joins a worker that waits on the owner's thread: the stop request releases it,
// and the work it asked for is dropped.
TEST(UiThreadCaller, StopReleasesAWaitingWorkerAndDropsItsWork) {
    MessageLog target;
    UiThreadCaller caller(&target);
    std::atomic<bool> waiting{false};
    std::atomic<int> runs{0};
    bool result = true;
    {
        std::jthread worker([&](std::stop_token stop) {
            waiting = true;
            result = caller.Call([&] { ++runs; }, stop);
        });
        while (!waiting) {
            std::this_thread::yield();
        }
    }  // request_stop and join without running the event loop
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.load(), 0);
}

TEST(UiThreadCaller, AlreadyStoppedCallsNeverRun) {
    MessageLog target;
    UiThreadCaller caller(&target);
    std::stop_source stopped;
    stopped.request_stop();
    int runs = 0;
    bool result = true;
    std::thread worker([&] { result = caller.Call([&] { ++runs; }, stopped.get_token()); });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kestro
