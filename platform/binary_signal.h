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
            std::lock_guard lock(lock_);
            set_ = true;  // guarded by lock_
        }
        changed_.notify_one();
    }

    // True when the signal was set within `timeout`; it is then clear again.
    template <class Rep, class Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(lock_);
        if (!changed_.wait_for(lock, timeout, [this] { return set_; })) {
            return false;
        }
        set_ = false;
        return true;
    }

    bool TryTake() {
        std::lock_guard lock(lock_);
        const bool was = set_;
        set_ = false;
        return was;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;  // guarded by lock_
};

}  // namespace kestro
