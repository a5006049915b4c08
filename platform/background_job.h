// One background job: a piece of work run on a thread of its own, as the backup copy, the clip
// export and the trip reader are. The owner (the user-interface thread) starts it, may cancel
// it and learns of its progress and its end through two calls made on the job's thread, with
// values only (the owner turns them into queued calls; the job never touches a widget):
//
//   start     Start(work, progress, finished): false while an earlier job still runs
//   progress  progress(fraction 0..1, seconds left or -1 while unknown), from the work
//   cancel    Cancel(): the work's stop token is requested; the work ends early by itself
//   finished  finished(result): the work's return value, the job thread's last call
//   join      Join(), or the destructor, which cancels first: no thread outlives the job
//
// Running() is true from Start until the finished call has returned, so the owner may join
// a job that is no longer running without waiting for its work. No exception leaves the
// work: failures are results.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestro {

// Progress of a job: share done 0..1 and the estimated seconds left (negative while
// unknown). Called on the job's threads, never on two at once.
using JobProgress = std::function<void(double fraction, double secondsLeft)>;

// Turns the share done into progress reports with the time left estimated from the time
// taken so far: reported when the share has grown by a thousandth (below 1 until Done), the
// time left unknown until 2 % and half a second have passed. Used by the thread doing the
// work; `sink` must outlive it.
class ProgressMeter {
  public:
    explicit ProgressMeter(const JobProgress& sink);
    void Report(double fraction);
    // The work is complete: 1, nothing left.
    void Done();

  private:
    const JobProgress& m_sink;
    std::chrono::steady_clock::time_point m_start;
    int m_lastPerMille = -1;
};

class BackgroundJob {
  public:
    BackgroundJob() = default;
    // Cancels a running job and waits for its thread.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs `work(std::stop_token, const JobProgress&)` on a new thread and hands what it
    // returns to `finished` there (`finished()` for a work returning nothing). `progress` and
    // `finished` may be empty (the work may call its progress all the same). Everything is moved
    // into the thread: the work shares nothing with the owner but what it captured. False (nothing
    // started) while an earlier job still runs; a job that has ended is joined first.
    template <typename Work, typename Finished>
    bool Start(Work work, JobProgress progress, Finished finished) {
        if (!progress) {
            progress = [](double, double) {};
        }
        return StartThread([work = std::move(work), progress = std::move(progress),
                            finished = std::move(finished)](std::stop_token stop) mutable {
            using Result = std::invoke_result_t<Work&, std::stop_token, const JobProgress&>;
            if constexpr (std::is_void_v<Result>) {
                work(stop, progress);
                if (Callable(finished)) {
                    finished();
                }
            } else {
                Result result = work(stop, progress);
                if (Callable(finished)) {
                    finished(std::move(result));
                }
            }
        });
    }

    // Asks a running job to stop (its stop token); it still makes its finished call.
    void Cancel();
    // True from Start until the job's finished call has returned.
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    // Waits for the thread of the last job to end.
    void Join();

  private:
    template <typename F>
    static bool Callable(const F& f) {
        if constexpr (std::is_constructible_v<bool, const F&>) {
            return static_cast<bool>(f);  // a std::function or a function pointer: maybe empty
        } else {
            return true;  // a lambda
        }
    }
    bool StartThread(std::function<void(std::stop_token)> body);

    // Set by Start (owner's thread), cleared by the job's thread as its last act.
    std::atomic<bool> m_running{false};
    // Owner's thread only (start, cancel, join).
    std::jthread m_thread;
};

}  // namespace kestro
