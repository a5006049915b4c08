// An auto-reset event: Release() sets it (releases beyond the first merge), a wait takes
// it. Safe to release from any thread, including a sound callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestro {

class BinarySignal {
  public:
    void Release() {
        {
            std::lock_guard lock(m_lock);
            m_set = true;  // guarded by m_lock
        }
        m_changed.notify_one();
    }

    // True when the signal was set within `timeout`; it is then clear again.
    template <class Rep, class Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_set; })) {
            return false;
        }
        m_set = false;
        return true;
    }

    bool TryTake() {
        std::lock_guard lock(m_lock);
        const bool was = m_set;
        m_set = false;
        return was;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;  // guarded by m_lock
};

}  // namespace kestro
