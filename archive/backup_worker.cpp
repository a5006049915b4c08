/*
 * Runs each copy on a fresh thread whose stop token carries a cancel request into
 * CopyRecordingFile. The atomic flag decides whether a new copy may start; the thread handle stays
 * joinable after a copy ends, until Join collects it.
 */
#include "archive/backup_worker.h"

#include <utility>

namespace kestro {

BackupWorker::BackupWorker(CopyFileOps ops) : m_ops(std::move(ops)) {}

BackupWorker::~BackupWorker() {
    Cancel();
    Join();
}

bool BackupWorker::Start(BackupRequest request, Callbacks callbacks) {
    if (Running()) {
        return false;
    }
    Join();  // the previous copy's thread has made its last call: collect it
    m_running.store(true, std::memory_order_release);
    m_thread = std::jthread([this, request = std::move(request),
                             callbacks = std::move(callbacks)](std::stop_token stop) {
        const CopyResult result = CopyRecordingFile(request.sourcePath, request.destinationPath,
                                                    stop, callbacks.progress, m_ops);
        if (callbacks.ended) {
            callbacks.ended(result);
        }
        // Cleared after `ended`, so a Start made from inside that callback is refused before it
        // reaches Join, where the thread would wait for itself.
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void BackupWorker::Cancel() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
    }
}

void BackupWorker::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace kestro
