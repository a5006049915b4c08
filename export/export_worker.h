// Runs one clip export on its own thread. The owner (the user-interface thread) starts it,
// may cancel it, and learns of its progress and end through callbacks made on the export's
// threads; those hand values over (posted messages, queued calls) and never touch windows.
// Destroying the worker cancels a running export and joins its thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "export/export_request.h"

namespace kestro {

class ExportWorker {
  public:
    struct Callbacks {
        ExportProgress progress;                         // an export thread
        std::function<void(const ExportResult&)> ended;  // the worker thread, its last call
    };

    ExportWorker() = default;
    ~ExportWorker();
    ExportWorker(const ExportWorker&) = delete;
    ExportWorker& operator=(const ExportWorker&) = delete;

    // Starts the export. False while an earlier export still runs.
    bool Start(ExportRequest request, Callbacks callbacks);
    // Asks a running export to stop; it ends with ExportStatus::Cancelled and removes its
    // temporary files.
    void Cancel();
    // True from Start until the worker has made its `ended` call.
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    // Waits for the thread of the last export to end.
    void Join();

  private:
    // Set by Start (owner's thread), cleared by the worker thread as its last act.
    std::atomic<bool> m_running{false};
    // Owner's thread only (start, cancel, join).
    std::jthread m_thread;
};

}  // namespace kestro
