/*
 * Carries numbered messages as Qt events of one private type, and runs timers by id that all
 * report to a single handler. Both depend on the receiving thread's event loop.
 */
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestro {

WindowMessage::WindowMessage(int m_number, intptr_t m_wParam, intptr_t m_lParam)
    : QEvent(EventType()), number(m_number), wParam(m_wParam), lParam(m_lParam) {}

QEvent::Type WindowMessage::EventType() {
    // Registered once, on first use, so all messages share one type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* target, IdNumber number, intptr_t wParam, intptr_t lParam) {
    if (target) {
        // On the heap because postEvent takes ownership and deletes the event after delivery.
        QCoreApplication::postEvent(target, new WindowMessage(number, wParam, lParam));
    }
}

TimerTable::TimerTable(std::function<void(int)> handler) : m_handler(std::move(handler)) {}

TimerTable::~TimerTable() = default;

void TimerTable::SetTimer(IdNumber id, int period_ms) {
    // Creates an empty slot for a new id; the signal is connected only then, so repeated calls
    // cannot make the handler run twice per timeout.
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // A coarse timer may fire up to 5 % late: a 100 ms hold would last up to 105 ms.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_handler(id); });
    }
    timer->start(period_ms);
}

void TimerTable::KillTimer(IdNumber id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        // Stopped but kept in the table, so a handler can kill its own timer without deleting the
        // object that is emitting the signal.
        it->second->stop();
    }
}

bool TimerTable::IsActive(IdNumber id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

}  // namespace kestro
