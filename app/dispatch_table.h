// A table of handlers keyed by number: the main window's custom messages, commands and
// timers. An entry is either handled here or reserved: a reserved entry does nothing
// until the part that owns it fills it in. Numbers not in the table do nothing.
#pragma once

#include <functional>
#include <map>
#include <vector>

namespace kestro {

template <class... Args>
class DispatchTable {
  public:
    using Handler = std::function<void(Args...)>;

    // An entry with its handler (an empty handler: accepted and ignored).
    void Add(int key, Handler handler) { m_entries[key] = Entry{std::move(handler), false}; }
    // An entry that does nothing until Fill gives it its handler.
    void Reserve(int key) { m_entries[key] = Entry{Handler(), true}; }
    // Gives an entry its handler (the owning part attaching itself); adds it when missing.
    void Fill(int key, Handler handler) { m_entries[key] = Entry{std::move(handler), false}; }

    bool Contains(int key) const { return m_entries.count(key) != 0; }
    bool IsReserved(int key) const {
        auto it = m_entries.find(key);
        return it != m_entries.end() && it->second.reserved;
    }

    // Runs the entry's handler. False when the number is not in the table.
    bool Dispatch(int key, Args... args) const {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            return false;
        }
        if (it->second.handler) {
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
            if (entry.second.reserved) {
                keys.push_back(entry.first);
            }
        }
        return keys;
    }

  private:
    struct Entry {
        Handler handler;
        bool reserved = false;
    };
    std::map<int, Entry> m_entries;
};

}  // namespace kestro
