/*
 * Hands out indexed jobs through one set of round fields under a mutex. A new round raises a
 * counter; each thread wakes when it differs from the last value it saw, derives its job index
 * from its own number, and the last to finish wakes the waiter. Run blocks until then, while a
 * round begun by Start stays open until Join clears it.
 */
#include "media/worker_pool.h"

#include <algorithm>

namespace kestro {

WorkerPool::WorkerPool(int workers) {
    m_threads.reserve(static_cast<size_t>(workers > 0 ? workers : 0));
    for (int i = 1; i <= workers; ++i) {
        m_threads.emplace_back(&WorkerPool::Work, this, i);
    }
}

WorkerPool::~WorkerPool() {
    // Must precede the stop: Work tests m_stop before the round, so a worker not yet awake would
    // drop its job.
    Join();
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void WorkerPool::Run(int count, const std::function<void(int)>& job) {
    Join();
    if (count <= 0) {
        return;
    }
    const int helpers = std::min(count, workers() + 1) - 1;
    if (helpers > 0) {
        {
            std::lock_guard lock(m_lock);
            // The caller's function is not copied; the wait below keeps it alive while workers use
            // it.
            m_job = &job;
            m_firstWorker = 0;
            m_count = helpers + 1;
            m_remaining = helpers;
            ++m_round;
        }
        m_wake.notify_all();
    }
    job(0);
    if (helpers > 0) {
        std::unique_lock lock(m_lock);
        m_done.wait(lock, [this] { return m_remaining == 0; });
        m_job = nullptr;
    }
}

void WorkerPool::Start(int count, std::function<void(int)> job, std::function<void()> done) {
    Join();
    count = std::min(count, workers());
    if (count <= 0) {
        if (done) {
            // With nothing to run, the end call happens on the calling thread, before Start
            // returns.
            done();
        }
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_startedJob = std::move(job);
        m_startedDone = std::move(done);
        m_job = &m_startedJob;
        m_firstWorker = 1;
        m_count = count;
        m_remaining = count;
        m_started = true;
        ++m_round;
    }
    m_wake.notify_all();
}

void WorkerPool::Join() {
    std::unique_lock lock(m_lock);
    if (!m_started) {
        return;
    }
    m_done.wait(lock, [this] { return m_remaining == 0 && !m_finishing; });
    m_started = false;
    m_job = nullptr;
    m_startedJob = nullptr;
    m_startedDone = nullptr;
}

void WorkerPool::Work(int index) {
    uint64_t seen = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop) {
            return;
        }
        seen = m_round;
        // Worker 2 gets job 2 in Run (2 - 0) but job 1 in Start (2 - 1).
        const int jobIndex = index - m_firstWorker;
        if (jobIndex < 0 || jobIndex >= m_count) {
            continue;  // not needed this round
        }
        const std::function<void(int)>* job = m_job;
        lock.unlock();
        (*job)(jobIndex);
        lock.lock();
        if (--m_remaining == 0) {
            if (m_started && m_startedDone) {
                // Join waits for the end call too, so it never runs after its round ended.
                m_finishing = true;
                lock.unlock();
                // Called unlocked, but it must not call Join, Run or Start: they would wait for
                // m_finishing, which clears only after it returns.
                m_startedDone();
                lock.lock();
                m_finishing = false;
            }
            m_done.notify_all();
        }
    }
}

}  // namespace kestro
