#include "platform/window_message.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestro {

WindowMessage::WindowMessage(int number_, intptr_t wParam_, intptr_t lParam_)
    : QEvent(EventType()), number(number_), wParam(wParam_), lParam(lParam_) {}

QEvent::Type WindowMessage::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* target, int number, intptr_t wParam, intptr_t lParam) {
    if (target) {
        QCoreApplication::postEvent(target, new WindowMessage(number, wParam, lParam));
    }
}

TimerTable::TimerTable(std::function<void(int)> handler) : handler_(std::move(handler)) {}

TimerTable::~TimerTable() = default;

void TimerTable::SetTimer(int id, int period_ms) {
    auto& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { handler_(id); });
    }
    timer->start(period_ms);
}

void TimerTable::KillTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->stop();
    }
}

bool TimerTable::IsActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace kestro
