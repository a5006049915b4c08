// Runs one backup copy on its own thread. The owner (the user-interface thread) starts it,
// may cancel it, and learns of its progress and end through callbacks made on the worker
// thread; those hand values over (posted messages, queued calls) and never touch windows.
// Destroying the worker cancels a running copy and joins its thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "archive/backup_copy.h"

namespace kestro {

struct BackupRequest {
    std::string sourcePath;
    std::string destinationPath;
};

class BackupWorker {
  public:
    struct Callbacks {
        CopyProgress progress;                         // worker thread
        std::function<void(const CopyResult&)> ended;  // worker thread, its last call
    };

    explicit BackupWorker(CopyFileOps ops = SystemCopyFileOps());
    ~BackupWorker();
    BackupWorker(const BackupWorker&) = delete;
    BackupWorker& operator=(const BackupWorker&) = delete;

    // Starts the copy. False while an earlier copy still runs.
    bool Start(BackupRequest request, Callbacks callbacks);
    // Asks a running copy to stop; it ends with CopyStatus::Cancelled and removes its
    // temporary file.
    void Cancel();
    // True from Start until the worker has made its `ended` call.
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    // Waits for the thread of the last copy to end.
    void Join();

  private:
    const CopyFileOps m_ops;  // read by the worker thread only after Start; never changed
    // Set by Start (owner's thread), cleared by the worker thread as its last act.
    std::atomic<bool> m_running{false};
    // Owner's thread only (start, cancel, join).
    std::jthread m_thread;
};

}  // namespace kestro
