// The backup copy engine: complete copies only, an existing destination kept on every
// failure, no temporary file left behind, progress to the end, cancel, and the worker
// thread. Full and read-only disks are real small tmpfs mounts where the process may mount
// them; the write seam covers the same failures everywhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "archive/backup_copy.h"
#include "archive/backup_worker.h"
#include "tests/archive/scratch_mount.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// A write that fails with `error` once `okBytes` have been written.
CopyFileOps FailingWrites(size_t okBytes, int error) {
    CopyFileOps ops = SystemCopyFileOps();
    auto written = std::make_shared<size_t>(0);
    ops.write = [written, okBytes, error](int fd, const void* data, size_t size) -> ssize_t {
        if (*written >= okBytes) {
            errno = error;
            return -1;
        }
        const size_t part = std::min(size, okBytes - *written);
        const ssize_t n = ::write(fd, data, part);
        if (n > 0) {
            *written += static_cast<size_t>(n);
        }
        return n;
    };
    return ops;
}

class BackupCopy : public testing::Test {
  protected:
    std::string Source(size_t sizeBytes, unsigned seed = 1) {
        const std::string path = m_card.file("20221130_120000_E.CDR");
        m_source = RandomBytes(sizeBytes, seed);
        EXPECT_TRUE(WriteFileBytes(path, m_source));
        return path;
    }

    TempDir m_card;
    TempDir m_target;
    std::vector<uint8_t> m_source;
};

TEST_F(BackupCopy, CopiesEveryByteReplacingAnOlderFileAndReportsProgressToTheEnd) {
    const size_t sizes[] = {0, 1, kCopyChunkBytes, kCopyChunkBytes * 3 + kCopyChunkBytes / 2};
    for (const size_t size : sizes) {
        const std::string source = Source(size, static_cast<unsigned>(size));
        const std::string destination = m_target.file("20221130_120000_E.CDR");
        // An older, longer file of the same name: nothing of it may remain.
        ASSERT_TRUE(WriteFileBytes(destination, RandomBytes(size + 4096, 99)));
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        const CopyResult result = CopyRecordingFile(
            source, destination, {},
            [&](uint64_t copied, uint64_t total) { reports.emplace_back(copied, total); });
        ASSERT_EQ(result.status, CopyStatus::Ok) << size;
        EXPECT_EQ(ReadFileBytes(destination), m_source) << size;
        EXPECT_EQ(result.copiedBytes, size);
        ASSERT_FALSE(reports.empty()) << size;
        EXPECT_EQ(reports.back(), std::make_pair(uint64_t{size}, uint64_t{size})) << size;
        for (size_t i = 1; i < reports.size(); ++i) {
            EXPECT_LE(reports[i - 1].first, reports[i].first) << size;
        }
        EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
    }
}

TEST_F(BackupCopy, AFailedWriteKeepsTheExistingDestinationAndLeavesNoTemporaryFile) {
    const struct {
        const char* what;
        CopyFileOps ops;
        CopyStatus status;
    } cases[] = {
        {"disk full after a chunk", FailingWrites(kCopyChunkBytes, ENOSPC), CopyStatus::DiskFull},
        {"quota at once", FailingWrites(0, EDQUOT), CopyStatus::DiskFull},
        {"input/output error", FailingWrites(100, EIO), CopyStatus::WriteFailed},
        {"flush fails",
         [] {
             CopyFileOps ops = SystemCopyFileOps();
             ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
             return ops;
         }(),
         CopyStatus::WriteFailed},
    };
    const std::string source = Source(kCopyChunkBytes * 2 + 17);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    const std::vector<uint8_t> existing = RandomBytes(5000, 7);
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(destination, existing));
        const CopyResult result = CopyRecordingFile(source, destination, {}, {}, c.ops);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_NE(result.systemError, 0) << c.what;
        EXPECT_EQ(ReadFileBytes(destination), existing) << c.what;
        EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"})
            << c.what;
    }
}

TEST_F(BackupCopy, AFullDiskKeepsTheExistingDestination) {
    const std::string disk = m_target.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 1u << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no private mounts here; the write seam case covers a full disk";
    }
    const std::string destination = disk + "/20221130_120000_E.CDR";
    const std::vector<uint8_t> existing = RandomBytes(64 * 1024, 3);
    ASSERT_TRUE(WriteFileBytes(destination, existing));
    const CopyResult result = CopyRecordingFile(Source(3 * kCopyChunkBytes), destination, {}, {});
    EXPECT_EQ(result.status, CopyStatus::DiskFull);
    EXPECT_EQ(result.systemError, ENOSPC);
    EXPECT_EQ(ReadFileBytes(destination), existing);
    EXPECT_EQ(FolderNames(disk), std::set<std::string>{"20221130_120000_E.CDR"});
}

TEST_F(BackupCopy, AReadOnlyTargetIsReported) {
    const std::string disk = m_target.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 1u << 20, /*readOnly=*/true);
    if (!mount.Mounted()) {
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root writes through folder permissions and no mount is allowed";
        }
        ASSERT_EQ(::chmod(disk.c_str(), 0555), 0);
    }
    const CopyResult result =
        CopyRecordingFile(Source(1000), disk + "/20221130_120000_E.CDR", {}, {});
    EXPECT_EQ(result.status, CopyStatus::TargetNotWritable);
    EXPECT_TRUE(FolderNames(disk).empty());
    ::chmod(disk.c_str(), 0755);
}

TEST_F(BackupCopy, MissingFilesAndImpossiblePathsAreTold) {
    const std::string source = Source(1000);
    const struct {
        std::string source;
        std::string destination;
        CopyStatus status;
    } cases[] = {
        {"", m_target.file("a.CDR"), CopyStatus::NoSource},
        {m_card.file("gone.CDR"), m_target.file("a.CDR"), CopyStatus::SourceMissing},
        {m_card.path(), m_target.file("a.CDR"), CopyStatus::SourceUnreadable},
        {source, m_target.file("no such folder/a.CDR"), CopyStatus::TargetFolderMissing},
        {source, m_target.file(std::string(300, 'x')), CopyStatus::PathTooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyRecordingFile(c.source, c.destination).status, c.status) << c.destination;
    }
    EXPECT_TRUE(FolderNames(m_target.path()).empty());
}

TEST_F(BackupCopy, CancelLeavesNoFileAndKeepsTheExistingOne) {
    const std::string source = Source(kCopyChunkBytes * 4);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    const std::vector<uint8_t> existing = RandomBytes(100, 5);
    ASSERT_TRUE(WriteFileBytes(destination, existing));
    std::stop_source stop;
    const CopyResult result =
        CopyRecordingFile(source, destination, stop.get_token(), [&](uint64_t copied, uint64_t) {
            if (copied >= kCopyChunkBytes) {
                stop.request_stop();  // the user cancels after the first chunk
            }
        });
    EXPECT_EQ(result.status, CopyStatus::Cancelled);
    EXPECT_EQ(ReadFileBytes(destination), existing);
    EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
}

// A write that takes its time, so a copy can be stopped while it runs.
CopyFileOps SlowWrites(std::chrono::milliseconds perChunk) {
    CopyFileOps ops = SystemCopyFileOps();
    ops.write = [perChunk](int fd, const void* data, size_t size) {
        std::this_thread::sleep_for(perChunk);
        return ::write(fd, data, size);
    };
    return ops;
}

TEST_F(BackupCopy, TheWorkerCopiesOnItsOwnThreadAndEndsOnce) {
    const std::string source = Source(kCopyChunkBytes * 2 + 5);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    BackupWorker worker(SlowWrites(std::chrono::milliseconds(5)));
    std::mutex lock;
    std::vector<CopyResult> ended;  // guarded by lock
    std::thread::id endedOn;        // guarded by lock
    BackupWorker::Callbacks callbacks;
    callbacks.ended = [&](const CopyResult& result) {
        std::lock_guard guard(lock);
        ended.push_back(result);
        endedOn = std::this_thread::get_id();
    };
    ASSERT_TRUE(worker.Start({source, destination}, callbacks));
    EXPECT_FALSE(worker.Start({source, destination}, callbacks)) << "one copy at a time";
    worker.Join();
    EXPECT_FALSE(worker.Running());
    std::lock_guard guard(lock);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].status, CopyStatus::Ok);
    EXPECT_NE(endedOn, std::this_thread::get_id());
    EXPECT_EQ(ReadFileBytes(destination), m_source);
}

TEST_F(BackupCopy, DestroyingARunningWorkerCancelsAndJoinsIt) {
    // A large sparse file: the copy would take seconds at the slow writes' pace.
    const std::string source = m_card.file("20221130_120000_E.CDR");
    ASSERT_TRUE(WriteFileBytes(source, {}));
    ASSERT_EQ(::truncate(source.c_str(), 100 << 20), 0);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    std::atomic<int> progressCalls{0};
    std::atomic<int> status{-1};
    {
        BackupWorker worker(SlowWrites(std::chrono::milliseconds(20)));
        BackupWorker::Callbacks callbacks;
        callbacks.progress = [&](uint64_t, uint64_t) { ++progressCalls; };
        callbacks.ended = [&](const CopyResult& result) {
            status = static_cast<int>(result.status);
        };
        ASSERT_TRUE(worker.Start({source, destination}, callbacks));
        while (progressCalls.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(status.load(), static_cast<int>(CopyStatus::Cancelled));
    EXPECT_TRUE(FolderNames(m_target.path()).empty());
}

}  // namespace
}  // namespace kestro
