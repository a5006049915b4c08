/*
 * Runs one export at a time on a thread of its own; the running flag decides whether Start accepts
 * a request, and Join collects the finished thread.
 */
#include "export/export_worker.h"

#include <utility>

#include "export/export_engine.h"

namespace kestro {

ExportWorker::~ExportWorker() {
    Cancel();
    Join();
}

bool ExportWorker::Start(ExportRequest request, Callbacks callbacks) {
    if (Running()) {
        return false;
    }
    Join();  // the previous export's thread has made its last call: collect it
    // Set before the thread exists; set afterwards, it could overwrite the clearing by a quick
    // export and stay true.
    m_running.store(true, std::memory_order_release);
    m_thread = std::jthread([this, request = std::move(request),
                             callbacks = std::move(callbacks)](std::stop_token stop) {
        const ExportResult result = RunExport(request, stop, callbacks.progress);
        if (callbacks.ended) {
            callbacks.ended(result);
        }
        // Comes after `ended`, so a Start made inside that callback returns false.
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void ExportWorker::Cancel() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
    }
}

void ExportWorker::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace kestro
