#include "platform/drive_watch_events.h"

namespace kestro {

void DriveWatchEvents::SetRescan() {
    {
        std::lock_guard lock(lock_);
        m_rescanEvent = true;
    }
    changed_.notify_all();
}

void DriveWatchEvents::SetQuit() {
    {
        std::lock_guard lock(lock_);
        m_quitEvent = true;
    }
    changed_.notify_all();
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
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return m_quitEvent || m_rescanEvent; });
    return *TakeLocked();
}

std::optional<DriveWatchEvents::Wake> DriveWatchEvents::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, timeout, [this] { return m_quitEvent || m_rescanEvent; });
    return TakeLocked();
}

bool DriveWatchEvents::RescanPending() const {
    std::lock_guard lock(lock_);
    return m_rescanEvent;
}

bool DriveWatchEvents::QuitPending() const {
    std::lock_guard lock(lock_);
    return m_quitEvent;
}

}  // namespace kestro
