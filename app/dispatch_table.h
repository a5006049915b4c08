// A table of handlers keyed by number: the main window's custom messages, commands and
// timers. An entry is either handled here or reserved: a reserved entry does nothing
// until the part that owns it fills it in. Numbers not in the table do nothing.
//
// A part fills its entries with itself as the owner: when the owner is destroyed its entries
// become reserved again, whatever the order in which the parts go.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

#include "platform/window_message.h"

namespace kestro {

template <class... Args>
class DispatchTable {
  public:
    using Handler = std::function<void(Args...)>;

    // An entry with its handler (an empty handler: accepted and ignored).
    void Add(IdNumber key, Handler handler) { m_entries[key] = Entry{std::move(handler), false}; }
    // An entry that does nothing until Fill gives it its handler.
    void Reserve(IdNumber key) { m_entries[key] = Entry{Handler(), true}; }
    // Gives an entry its handler (adds it when missing) for the life of the table.
    void Fill(IdNumber key, Handler handler) { m_entries[key] = Entry{std::move(handler), false}; }
    // Gives an entry its handler for as long as `owner` lives; reserved again afterwards.
    void Fill(IdNumber key, const QObject* owner, Handler handler) {
        m_entries[key] = Entry{std::move(handler), false, true, owner};
    }

    bool Contains(IdNumber key) const { return m_entries.count(key) != 0; }
    bool IsReserved(IdNumber key) const {
        auto it = m_entries.find(key);
        return it != m_entries.end() && it->second.Reserved();
    }

    // Runs the entry's handler. False when the number is not in the table.
    bool Dispatch(IdNumber key, Args... args) const {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            return false;
        }
        if (!it->second.Reserved() && it->second.handler) {
            // A copy: the handler may replace its own entry while it runs.
            Handler handler = it->second.handler;
            handler(args...);
        }
        return true;
    }

    std::vector<int> Keys() const {
        std::vector<int> keys;
        for (const auto& entry : m_entries) {
            keys.push_back(entry.first);
        }
        return keys;
    }
    std::vector<int> ReservedKeys() const {
        std::vector<int> keys;
        for (const auto& entry : m_entries) {
            if (entry.second.Reserved()) {
                keys.push_back(entry.first);
            }
        }
        return keys;
    }

  private:
    struct Entry {
        Handler handler;
        bool reserved = false;
        bool owned = false;               // filled by a part that may go before the table
        QPointer<const QObject> owner{};  // null once that part is destroyed

        bool Reserved() const { return reserved || (owned && !owner); }
    };
    std::map<int, Entry> m_entries;
};

}  // namespace kestro
