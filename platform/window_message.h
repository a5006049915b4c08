// Custom window messages and the timer table of a window, on Qt's event loop.
//
// A worker hands work to the user-interface thread by posting a WindowMessage (a number
// and two values, never a pointer into the worker's memory) to the window's object; the
// window dispatches it through one table keyed by the number. Timers are kept in a table
// keyed by their numeric id, like the window's message table.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

class QTimer;

namespace kestro {

// A message, timer or command number, given as a plain number or as any of the enums that
// name them (each kind has its own enum in the header of its owner).
class IdNumber {
  public:
    constexpr IdNumber(int number) : m_number(number) {}
    template <class Id>
    requires std::is_enum_v<Id>
    constexpr IdNumber(Id id)
        : m_number(static_cast<int>(static_cast<std::underlying_type_t<Id>>(id))) {}
    constexpr operator int() const { return m_number; }

  private:
    int m_number;
};

// A posted message: its number is the window table's (1024 + n for the viewer's own
// messages), wParam and lParam carry plain values.
class WindowMessage : public QEvent {
  public:
    WindowMessage(int number, intptr_t wParam = 0, intptr_t lParam = 0);

    // The event type all window messages share (registered once).
    static QEvent::Type EventType();

    const int number;
    const intptr_t wParam;
    const intptr_t lParam;
};

// Posts a window message to `target` from any thread. Safe while `target` lives; the
// event is dropped with the object.
void PostWindowMessage(QObject* target, IdNumber number, intptr_t wParam = 0, intptr_t lParam = 0);

// Timers by id, each firing `handler(id)` on the thread that owns the table (the
// user-interface thread). SetTimer on a running id restarts it with the new period.
// Not thread-safe: use it from its own thread only (workers post messages instead).
class TimerTable {
  public:
    explicit TimerTable(std::function<void(int id)> handler);
    ~TimerTable();
    TimerTable(const TimerTable&) = delete;
    TimerTable& operator=(const TimerTable&) = delete;

    void SetTimer(IdNumber id, int period_ms);
    void KillTimer(IdNumber id);
    bool IsActive(IdNumber id) const;

  private:
    std::function<void(int)> m_handler;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace kestro
