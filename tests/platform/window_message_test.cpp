/*
 * Runs posted window messages and the timer table through a real Qt event loop. A Receiver logs
 * each window message its event handler gets, and whether the handler ran on the object's own
 * thread. The tests post messages or set timers, pump the loop with SpinUntil, then check what was
 * logged. main creates the QCoreApplication first, because posted events are delivered only while
 * a loop processes them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <thread>
#include <vector>

#include "platform/window_message.h"

namespace kestro {
namespace {

class Receiver : public QObject {
  public:
    struct Got {
        int number;
        intptr_t wParam, lParam;
        bool onOwnThread;
    };
    std::vector<Got> got;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessage::EventType()) {
            auto* m = static_cast<WindowMessage*>(e);
            got.push_back({m->number, m->wParam, m->lParam, QThread::currentThread() == thread()});
            return true;
        }
        return QObject::event(e);
    }
};

// Gives no sign that the limit was reached, so callers must assert the condition themselves
// afterwards.
void SpinUntil(const std::function<bool()>& done, int limit_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

TEST(WindowMessage, WorkerPostsArriveInOrderOnTheWindowThread) {
    Receiver window;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            PostWindowMessage(&window, 1044, i, -i);
        }
        PostWindowMessage(&window, 1137);
    });
    // All 101 messages are posted before the loop runs, so the order checked below is the order of
    // posting, not of two threads racing.
    worker.join();
    SpinUntil([&] { return window.got.size() == 101; });
    // Stops the test here on a short count, since the loop below indexes up to 100.
    ASSERT_EQ(window.got.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(window.got[i].number, 1044);
        EXPECT_EQ(window.got[i].wParam, i);
        EXPECT_EQ(window.got[i].lParam, -i);
        EXPECT_TRUE(window.got[i].onOwnThread);
    }
    EXPECT_EQ(window.got[100].number, 1137);
}

TEST(TimerTable, FiresByIdUntilKilledAndRestartsOnSet) {
    std::vector<int> fired;
    TimerTable timers([&](int id) { fired.push_back(id); });
    timers.SetTimer(1003, 10);
    timers.SetTimer(1004, 10);
    EXPECT_TRUE(timers.IsActive(1003));
    SpinUntil([&] { return fired.size() >= 4; });
    timers.KillTimer(1003);
    timers.KillTimer(1004);
    EXPECT_FALSE(timers.IsActive(1003));
    EXPECT_FALSE(timers.IsActive(9999));
    ASSERT_GE(fired.size(), 4u);
    EXPECT_NE(std::find(fired.begin(), fired.end(), 1003), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), 1004), fired.end());

    const size_t before = fired.size();
    QElapsedTimer clock;
    clock.start();
    // 60 ms is six periods of the 10 ms timers, enough for one still running to show up.
    while (clock.elapsed() < 60) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(fired.size(), before);  // killed timers stay quiet

    timers.SetTimer(1003, 5);  // a killed id starts again
    SpinUntil([&] { return fired.size() > before; });
    EXPECT_EQ(fired.back(), 1003);
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
