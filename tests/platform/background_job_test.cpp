// The one shape of background jobs and the errno table of the files they write: a job ends
// with one finished call on its own thread, carrying the work's result; Running() holds until
// that call has returned; Cancel is the work's stop token; a job is joined before it goes;
// progress is reported by the thousandth, below 1 until Done.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/background_job.h"

namespace kestro {
namespace {

// A gate the test opens; works wait at it, or for their stop token.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard guard(m_lock);
            m_open = true;  // guarded by m_lock
        }
        m_changed.notify_all();
    }
    // True when opened, false when `stop` was requested first.
    bool Wait(std::stop_token stop) {
        std::unique_lock guard(m_lock);
        return m_changed.wait(guard, stop, [this] { return m_open; });
    }

  private:
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    bool m_open = false;  // guarded by m_lock
};

// What a job's finished call saw, written on the job's thread.
struct Ended {
    std::mutex lock;
    std::vector<std::string> results;  // guarded by lock
    std::thread::id thread;            // guarded by lock
    bool runningDuringCall = false;    // guarded by lock
};

TEST(BackgroundJob, OneFinishedCallOnItsOwnThreadWithTheResult) {
    BackgroundJob job;
    Gate gate;
    Ended ended;
    const auto work = [&gate](std::stop_token stop, const JobProgress& progress) {
        progress(0.5, -1);
        return std::string(gate.Wait(stop) ? "done" : "stopped");
    };
    const auto finished = [&](std::string result) {
        std::lock_guard guard(ended.lock);
        ended.results.push_back(std::move(result));
        ended.thread = std::this_thread::get_id();
        ended.runningDuringCall = job.Running();
    };
    std::vector<double> fractions;  // the job's thread only, read after Join
    ASSERT_TRUE(job.Start(
        work, [&](double fraction, double) { fractions.push_back(fraction); }, finished));
    EXPECT_TRUE(job.Running());
    EXPECT_FALSE(job.Start(work, {}, finished)) << "one job at a time";
    gate.Open();
    job.Join();
    EXPECT_FALSE(job.Running());
    {
        std::lock_guard guard(ended.lock);
        EXPECT_EQ(ended.results, std::vector<std::string>{"done"});
        EXPECT_NE(ended.thread, std::this_thread::get_id());
        EXPECT_TRUE(ended.runningDuringCall) << "running until the finished call returned";
    }
    EXPECT_EQ(fractions, std::vector<double>{0.5});
    // The job starts again after its end (the thread before is collected), and an empty
    // progress and finished call are allowed.
    const std::function<void(std::string)> none;
    ASSERT_TRUE(job.Start(work, {}, none));
    job.Join();
    ASSERT_TRUE(job.Start(work, {}, finished));
    job.Join();
    std::lock_guard guard(ended.lock);
    EXPECT_EQ(ended.results, (std::vector<std::string>{"done", "done"}));
}

TEST(BackgroundJob, CancelStopsTheWorkWhichStillFinishes) {
    BackgroundJob job;
    Gate gate;  // never opened
    Ended ended;
    ASSERT_TRUE(job.Start(
        [&gate](std::stop_token stop, const JobProgress&) {
            return std::string(gate.Wait(stop) ? "done" : "stopped");
        },
        {},
        [&](const std::string& result) {
            std::lock_guard guard(ended.lock);
            ended.results.push_back(result);
        }));
    job.Cancel();
    job.Join();
    std::lock_guard guard(ended.lock);
    EXPECT_EQ(ended.results, std::vector<std::string>{"stopped"});
}

TEST(BackgroundJob, DestroyingARunningJobCancelsAndJoinsIt) {
    Gate gate;  // never opened
    Ended ended;
    {
        BackgroundJob job;
        ASSERT_TRUE(job.Start(
            [&gate](std::stop_token stop, const JobProgress&) {
                gate.Wait(stop);  // a work returning nothing
            },
            {},
            [&] {
                std::lock_guard guard(ended.lock);
                ended.results.push_back("finished");
            }));
    }
    // No thread is left: the finished call was made before the job went.
    std::lock_guard guard(ended.lock);
    EXPECT_EQ(ended.results, std::vector<std::string>{"finished"});
}

TEST(ProgressMeter, ReportsEachThousandthBelowOneUntilDone) {
    std::vector<std::pair<double, double>> reports;
    const JobProgress sink = [&](double fraction, double secondsLeft) {
        reports.emplace_back(fraction, secondsLeft);
    };
    ProgressMeter meter(sink);
    for (const double fraction : {0.0011, 0.0015, 0.0005, 0.0021, 1.0, 2.0}) {
        meter.Report(fraction);
    }
    meter.Done();
    ASSERT_EQ(reports.size(), 4u) << "a thousandth more each time, never back";
    EXPECT_DOUBLE_EQ(reports[0].first, 0.0011);
    EXPECT_DOUBLE_EQ(reports[1].first, 0.0021);
    EXPECT_DOUBLE_EQ(reports[2].first, 0.999) << "not complete before Done";
    EXPECT_LT(reports[0].second, 0) << "no estimate from so little";
    EXPECT_EQ(reports[3], std::make_pair(1.0, 0.0));
}

// Both statuses that write files (the backup's, the export's) come from this one table.
enum class SomeStatus {
    TargetFolderMissing,
    TargetNotWritable,
    DiskFull,
    PathTooLong,
    WriteFailed
};

TEST(WriteFaults, OneTableForEveryWriter) {
    const struct {
        int error;
        WriteFault fault;
        SomeStatus status;
    } cases[] = {
        {ENOENT, WriteFault::FolderMissing, SomeStatus::TargetFolderMissing},
        {ENOTDIR, WriteFault::FolderMissing, SomeStatus::TargetFolderMissing},
        {EACCES, WriteFault::NotWritable, SomeStatus::TargetNotWritable},
        {EPERM, WriteFault::NotWritable, SomeStatus::TargetNotWritable},
        {EROFS, WriteFault::NotWritable, SomeStatus::TargetNotWritable},
        {ENOSPC, WriteFault::DiskFull, SomeStatus::DiskFull},
        {EDQUOT, WriteFault::DiskFull, SomeStatus::DiskFull},
        {EFBIG, WriteFault::DiskFull, SomeStatus::DiskFull},  // a FAT card's 4 GiB file limit
        {ENAMETOOLONG, WriteFault::PathTooLong, SomeStatus::PathTooLong},
        {EIO, WriteFault::Other, SomeStatus::WriteFailed},
        {EISDIR, WriteFault::Other, SomeStatus::WriteFailed},
        {0, WriteFault::Other, SomeStatus::WriteFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteFaultOf(c.error), c.fault) << c.error;
        EXPECT_EQ(TargetStatusOf<SomeStatus>(c.error), c.status) << c.error;
    }
}

}  // namespace
}  // namespace kestro
