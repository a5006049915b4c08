// The engine's window in tests: routes the engine's messages and timers back to it (the
// EngineRouter the tools use) and logs every message it sees. A test keeps a message from
// the engine (a list panel's request, say) by overriding Intercept.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/engine_messages.h"
#include "media/headless_playback.h"

namespace kestro::test {

// Runs the event loop until `done` holds or `limit_ms` has passed; whether it holds.
template <class Done>
bool SpinUntil(Done done, int limit_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return done();
}

// Runs the event loop for `ms` milliseconds.
inline void Spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

class EngineWindow : public EngineRouter {
  public:
    using Clock = std::chrono::steady_clock;
    struct Seen {
        int number = 0;
        intptr_t wParam = 0;
        intptr_t lParam = 0;
        Clock::time_point at;
    };

    // Messages seen so far, in order.
    std::vector<Seen> messages;

    size_t Count(EngineMessage number) const {
        size_t n = 0;
        for (const Seen& m : messages) {
            n += m.number == static_cast<int>(number) ? 1 : 0;
        }
        return n;
    }
    // The wParam of each `number` seen, in order.
    std::vector<intptr_t> WParams(EngineMessage number) const {
        std::vector<intptr_t> values;
        for (const Seen& m : messages) {
            if (m.number == static_cast<int>(number)) {
                values.push_back(m.wParam);
            }
        }
        return values;
    }
    std::optional<Clock::time_point> FirstSeen(EngineMessage number) const {
        for (const Seen& m : messages) {
            if (m.number == static_cast<int>(number)) {
                return m.at;
            }
        }
        return std::nullopt;
    }
    // Runs the event loop until `number` was seen (true) or `limit_ms` passed.
    bool WaitFor(EngineMessage number, int limit_ms = 20000) {
        return test::SpinUntil([&] { return Count(number) > 0; }, limit_ms);
    }
    template <class Done>
    bool SpinUntil(Done done, int limit_ms = 20000) {
        return test::SpinUntil(done, limit_ms);
    }
    void Spin(int ms) { test::Spin(ms); }

  protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessage::EventType()) {
            const auto* m = static_cast<const WindowMessage*>(e);
            messages.push_back({m->number, m->wParam, m->lParam, Clock::now()});
        }
        return EngineRouter::event(e);
    }
};

}  // namespace kestro::test
