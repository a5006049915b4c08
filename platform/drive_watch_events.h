// The two auto-reset events the drive watcher thread waits on: "rescan" (a scan is wanted)
// and "quit" (the thread is to end). Any thread may set them; one thread waits.
//
// Setting an event that is already set changes nothing, so volume changes that arrive
// while a scan runs collapse into one further scan.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kestro {

class DriveWatchEvents {
  public:
    enum class Wake { Quit, Rescan };

    void SetRescan();
    void SetQuit();

    // Waits for either event and resets the one it returns. Quit wins when both are set.
    Wake Wait();
    // As Wait, giving up after `timeout`.
    std::optional<Wake> WaitFor(std::chrono::milliseconds timeout);

    bool RescanPending() const;
    bool QuitPending() const;

  private:
    std::optional<Wake> TakeLocked();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_rescanEvent = false;  // guarded by m_lock
    bool m_quitEvent = false;    // guarded by m_lock
};

}  // namespace kestro
