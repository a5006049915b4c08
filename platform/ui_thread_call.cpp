#include "platform/ui_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/window_message.h"

namespace kestro {
namespace {

// One call, shared by the waiting worker and the queued work.
struct CallState {
    std::mutex lock;
    std::condition_variable_any changed;
    bool started = false;    // guarded by lock
    bool finished = false;   // guarded by lock
    bool abandoned = false;  // guarded by lock: the worker no longer waits; do not run
};

// Marks the call finished when the queued work is run or dropped with its target.
class FinishOnExit {
  public:
    explicit FinishOnExit(std::shared_ptr<CallState> state) : m_state(std::move(state)) {}
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;
    ~FinishOnExit() {
        CallState* const state = m_state.get();
        {
            std::lock_guard lock(state->lock);
            state->finished = true;
        }
        state->changed.notify_all();
    }

  private:
    std::shared_ptr<CallState> m_state;
};

}  // namespace

bool UiThreadCaller::Call(std::function<void()> work, std::stop_token stop) const {
    if (!m_target) {
        return false;
    }
    if (QThread::currentThread() == m_target->thread()) {
        work();
        return true;
    }
    auto state = std::make_shared<CallState>();
    auto guard = std::make_shared<FinishOnExit>(state);
    auto queued = [state, guard, work = std::move(work)]() mutable {
        {
            std::lock_guard lock(state->lock);
            if (state->abandoned) {
                return;
            }
            state->started = true;
        }
        work();
        guard.reset();  // finished (the lambda may live on in the event until it is deleted)
    };
    guard.reset();  // from here on only the queued work holds the finishing guard
    if (!QMetaObject::invokeMethod(m_target, std::move(queued), Qt::QueuedConnection)) {
        return false;
    }

    std::unique_lock lock(state->lock);
    if (state->changed.wait(lock, stop, [&] { return state->finished; })) {
        return state->started;
    }
    if (state->started) {
        // Already running on the target's thread: it ends by itself and must not be cut off.
        state->changed.wait(lock, [&] { return state->finished; });
        return true;
    }
    state->abandoned = true;
    return false;
}

bool UiThreadCaller::Send(IdNumber number, intptr_t wParam, intptr_t lParam,
                          std::stop_token stop) const {
    QObject* const target = m_target;
    return Call(
        [target, number, wParam, lParam] {
            WindowMessage message(number, wParam, lParam);
            QCoreApplication::sendEvent(target, &message);
        },
        stop);
}

}  // namespace kestro
