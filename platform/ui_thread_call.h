// Synchronous calls from a worker thread into the thread of a target object (the
// user-interface thread): the worker's counterpart of a sent window message.
//
// Unlike a blocking queued connection, a call gives up when the worker is asked to stop,
// so a user-interface thread that joins the worker (at teardown) never waits on a worker
// that waits on it. A call given up before it started never runs.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <stop_token>

#include "platform/window_message.h"

namespace kestro {

class UiThreadCaller {
  public:
    explicit UiThreadCaller(QObject* target) : m_target(target) {}

    // Runs `work` on the target's thread and waits until it has run. On the target's own
    // thread it runs at once. False when `stop` was requested before the work started, or
    // when the target went away first; the work then never runs.
    bool Call(std::function<void()> work, std::stop_token stop = {}) const;

    // Delivers a window message synchronously (as a sent message): the target's handler
    // has run when this returns true.
    bool Send(IdNumber number, intptr_t wParam = 0, intptr_t lParam = 0,
              std::stop_token stop = {}) const;

    QObject* target() const { return m_target; }

  private:
    QObject* const m_target;
};

}  // namespace kestro
