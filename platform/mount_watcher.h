// Watches the mount table for volumes arriving or leaving and posts one window message per
// change to a target object (the main window turns it into a rescan of the drives).
//
// The thread blocks in poll() on /proc/self/mountinfo, which reports a change of the mount
// table as POLLPRI, and on an event descriptor that the destructor signals, so it ends at
// once and is joined.
#pragma once

#include <QObject>

#include <atomic>
#include <string>
#include <thread>

#include "platform/window_message.h"

namespace kestro {

class MountWatcher {
  public:
    // Posts `message` to `target` for every change. Nothing runs until Start.
    MountWatcher(QObject* target, IdNumber message,
                 std::string mountInfoPath = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // False when the mount table cannot be opened or the thread cannot be started.
    bool Start();
    void Stop();
    bool Running() const { return m_running.load(); }

  private:
    void Run(int tableFd);

    QObject* const m_target;
    const int m_message;
    const std::string m_mountInfoPath;
    int m_wakeFd = -1;  // eventfd; written by Stop, read by the thread
    std::atomic<bool> m_running{false};
    std::thread m_thread;  // started and joined by the owner's thread
};

}  // namespace kestro
