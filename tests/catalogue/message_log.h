// A target object that records the window messages it receives, posted or sent, with the
// thread they were handled on.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <functional>
#include <vector>

#include "platform/window_message.h"

namespace kestro::test {

class MessageLog : public QObject {
  public:
    struct Entry {
        int number = 0;
        intptr_t wParam = 0;
        bool onOwnThread = false;
    };

    std::vector<Entry> entries;
    std::function<void(int number)> onMessage;  // runs inside the handler

    // The numbers of `ids` (of any message enum), to compare with Numbers().
    static std::vector<int> NumbersOf(std::initializer_list<IdNumber> ids) {
        return std::vector<int>(ids.begin(), ids.end());
    }

    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const Entry& e : entries) {
            numbers.push_back(e.number);
        }
        return numbers;
    }

    // Processes events until `done` holds or the generous deadline passes.
    bool PumpUntil(const std::function<bool()>& done, int deadlineMs = 30000) {
        QDeadlineTimer deadline(deadlineMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessage::EventType()) {
            const auto* m = static_cast<WindowMessage*>(e);
            entries.push_back({m->number, m->wParam, QThread::currentThread() == thread()});
            if (onMessage) {
                onMessage(m->number);
            }
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace kestro::test
