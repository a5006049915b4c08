/*
 * Hands two flags, guarded by one mutex, to a waiting thread. The setters raise a flag, then
 * notify; the waits sleep until one is up, and TakeLocked clears just the one it returns, so a
 * rescan set along with quit stays pending for the next wait.
 */
#include "platform/drive_watch_events.h"

namespace kestro {

void DriveWatchEvents::SetRescan() {
    {
        std::lock_guard lock(m_lock);
        m_rescanEvent = true;
    }
    m_changed.notify_all();
}

void DriveWatchEvents::SetQuit() {
    {
        std::lock_guard lock(m_lock);
        m_quitEvent = true;
    }
    m_changed.notify_all();
}

std::optional<DriveWatchEvents::Wake> DriveWatchEvents::TakeLocked() {
    if (m_quitEvent) {
        m_quitEvent = false;
        return Wake::Quit;
    }
    if (m_rescanEvent) {
        m_rescanEvent = false;
        return Wake::Rescan;
    }
    return std::nullopt;
}

DriveWatchEvents::Wake DriveWatchEvents::Wait() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_quitEvent || m_rescanEvent; });
    return *TakeLocked();
}

std::optional<DriveWatchEvents::Wake> DriveWatchEvents::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, timeout, [this] { return m_quitEvent || m_rescanEvent; });
    // The wait's own result is not needed: after a timeout with both flags down, this gives
    // nullopt.
    return TakeLocked();
}

bool DriveWatchEvents::RescanPending() const {
    std::lock_guard lock(m_lock);
    return m_rescanEvent;
}

bool DriveWatchEvents::QuitPending() const {
    std::lock_guard lock(m_lock);
    return m_quitEvent;
}

}  // namespace kestro
