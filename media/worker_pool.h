// A few threads that run one job per index and are waited for together: the decoder thread
// hands each shown channel's decoding (or scaling) to its own worker and goes on when all of
// them have finished.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestro {

class WorkerPool {
  public:
    // Starts `workers` threads; with the calling thread they run up to workers + 1 jobs at
    // once.
    explicit WorkerPool(int workers);
    // Stops and joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(i) for every i in [0, count): job 0 on the calling thread, job i on worker i
    // (always the same thread for the same index), and returns when all have returned.
    // count is at most workers + 1. The job must not throw.
    void Run(int count, const std::function<void(int)>& job);
    // Starts job(i) for every i in [0, count) on the workers, none on the calling thread
    // (count at most workers), and returns at once. `done` is called on the worker that
    // finishes last. Join waits for the round (and for `done`). Run and Start join a round
    // still running first.
    void Start(int count, std::function<void(int)> job, std::function<void()> done);
    void Join();

    int workers() const { return static_cast<int>(m_threads.size()); }

  private:
    void Work(int index);

    std::mutex m_lock;
    std::condition_variable m_wake;  // with m_lock: a new round or the stop
    std::condition_variable m_done;  // with m_lock: the last worker of a round finished
    uint64_t m_round = 0;            // guarded by m_lock
    int m_count = 0;                 // guarded by m_lock; jobs of the current round
    int m_remaining = 0;             // guarded by m_lock; workers still running this round
    const std::function<void(int)>* m_job = nullptr;  // guarded by m_lock
    // Guarded by m_lock: the worker that runs job 0 (0: the caller, Run; 1: Start), the job
    // and the end call of a started round, whether one is under way, whether its end call is.
    int m_firstWorker = 0;
    std::function<void(int)> m_startedJob;
    std::function<void()> m_startedDone;
    bool m_started = false;
    bool m_finishing = false;
    bool m_stop = false;  // guarded by m_lock
    std::vector<std::thread> m_threads;
};

}  // namespace kestro
