// Waiting in tests with real widgets: the event loop runs until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace kestro::test {

// Processes events until `done` or a generous limit; the limit only keeps a broken test
// from hanging. False when the limit was reached.
inline bool SpinUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

}  // namespace kestro::test
