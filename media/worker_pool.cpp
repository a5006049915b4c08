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
    if (count <= 0) {
        return;
    }
    const int helpers = std::min(count, workers() + 1) - 1;
    if (helpers > 0) {
        {
            std::lock_guard lock(m_lock);
            m_job = &job;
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

void WorkerPool::Work(int index) {
    uint64_t seen = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop) {
            return;
        }
        seen = m_round;
        if (index >= m_count) {
            continue;  // not needed this round
        }
        const std::function<void(int)>* job = m_job;
        lock.unlock();
        (*job)(index);
        lock.lock();
        if (--m_remaining == 0) {
            m_done.notify_one();
        }
    }
}

}  // namespace kestro
