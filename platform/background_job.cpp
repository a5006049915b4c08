/*
 * Thins a job's progress into rising steps and runs the job's body on a thread. StartThread lowers
 * the running flag only after the body has returned; Cancel merely requests a stop, and Join does
 * the waiting. These calls share the thread object without a lock.
 */
#include "platform/background_job.h"

#include <algorithm>

namespace kestro {

ProgressMeter::ProgressMeter(const JobProgress& sink)
    : m_sink(sink), m_start(std::chrono::steady_clock::now()) {}

void ProgressMeter::Report(double fraction) {
    if (!m_sink) {
        return;
    }
    fraction = std::clamp(fraction, 0.0, 0.999);
    const int perMille = static_cast<int>(fraction * 1000);
    // Fractions 0.0304 and 0.0309 both give 30, so the second is dropped, as is a step back.
    if (perMille <= m_lastPerMille) {
        return;
    }
    m_lastPerMille = perMille;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    // An estimate needs a little history: before that, "unknown".
    const double left =
        fraction >= 0.02 && elapsed >= 0.5 ? elapsed * (1.0 - fraction) / fraction : -1.0;
    m_sink(fraction, left);
}

void ProgressMeter::Done() {
    if (m_sink) {
        m_sink(1.0, 0.0);
    }
}

BackgroundJob::~BackgroundJob() {
    Cancel();
    Join();
}

bool BackgroundJob::StartThread(std::function<void(std::stop_token)> body) {
    if (Running()) {
        return false;
    }
    Join();  // the previous job's thread has made its last call: collect it
    // Raised before the thread exists: a short body could otherwise clear it first and leave it
    // set.
    m_running.store(true, std::memory_order_release);
    m_thread = std::jthread([this, body = std::move(body)](std::stop_token stop) {
        body(stop);
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void BackgroundJob::Cancel() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
    }
}

void BackgroundJob::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace kestro
