// The backup copy engine: complete copies only, an existing destination replaced only when
// asked and kept on every failure, never the recording itself, no temporary file left behind
// (not even after a kill), progress to the end, cancel, and the copy as a background job.
// Full and read-only disks are real small tmpfs mounts where the process may mount them; the
// write seam covers the same failures everywhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "archive/backup_copy.h"
#include "archive/backup_job.h"
#include "platform/background_job.h"
#include "tests/archive/scratch_mount.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Runs the copy engine on real files in temporary folders, first by calling CopyRecordingFile
// directly and at the end through RunBackup on a BackgroundJob. A test writes a source of
// repeatable pseudo-random bytes, copies it, then checks the status, the bytes at the destination
// and the names left in the folder. Failures are produced by replacing single functions in
// CopyFileOps, by small mounts, or by the progress callback, which changes the disk or asks for a
// stop in the middle of a copy. The same count and seed give the same bytes.
std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Skips only the two standard entries, so hidden names are listed too and a leftover temporary
// file cannot escape the checks. A folder that cannot be opened gives an empty set, the same as an
// empty folder.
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
    // Held by a shared pointer because ops is copied when it is passed around: all copies go on
    // counting together. One result therefore serves for one file copy only.
    auto written = std::make_shared<size_t>(0);
    ops.write = [written, okBytes, error](int fd, const void* data, size_t size) -> ssize_t {
        if (*written >= okBytes) {
            errno = error;
            return -1;
        }
        // Shortens the write that would cross the limit. With okBytes at 100 the first call writes
        // 100 bytes and reports 100, the copier has to come back for the rest, and that second
        // call fails. With 0 the very first call fails.
        const size_t part = std::min(size, okBytes - *written);
        const ssize_t n = ::write(fd, data, part);
        // Only bytes really written are counted; a genuine error is passed on with its own errno.
        if (n > 0) {
            *written += static_cast<size_t>(n);
        }
        return n;
    };
    return ops;
}

// The source lives in m_card and the copies go to m_target, two separate folders that are new for
// each test, so either can be listed without seeing files of the other.
class BackupCopy : public testing::Test {
  protected:
    // Keeps the written bytes in m_source for later comparison. The name is fixed, so a second
    // call in the same test replaces both the file and m_source.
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
    // The edges of a loop that copies in chunks: nothing at all, less than a chunk, exactly one
    // chunk, and several chunks with a half one at the end.
    const size_t sizes[] = {0, 1, kCopyChunkBytes, kCopyChunkBytes * 3 + kCopyChunkBytes / 2};
    for (const size_t size : sizes) {
        const std::string source = Source(size, static_cast<unsigned>(size));
        const std::string destination = m_target.file("20221130_120000_E.CDR");
        // An older, longer file of the same name: nothing of it may remain.
        ASSERT_TRUE(WriteFileBytes(destination, RandomBytes(size + 4096, 99)));
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        const CopyResult result = CopyRecordingFile(
            source, destination, ExistingFile::Replace, {},
            [&](uint64_t copied, uint64_t total) { reports.emplace_back(copied, total); });
        ASSERT_EQ(result.status, CopyStatus::Ok) << size;
        EXPECT_EQ(ReadFileBytes(destination), m_source) << size;
        EXPECT_EQ(result.copiedBytes, size);
        // An empty file must report as well: its last report is 0 of 0, so a progress display
        // still reaches its end.
        ASSERT_FALSE(reports.empty()) << size;
        EXPECT_EQ(reports.back(), std::make_pair(uint64_t{size}, uint64_t{size})) << size;
        for (size_t i = 1; i < reports.size(); ++i) {
            // Equal neighbours are allowed, since the final amount may be reported more than once;
            // only going backwards is wrong.
            EXPECT_LE(reports[i - 1].first, reports[i].first) << size;
        }
        EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
    }
}

TEST_F(BackupCopy, AFailedWriteKeepsTheExistingDestinationAndLeavesNoTemporaryFile) {
    // Pairs each system error with the status it must become. ENOSPC, EDQUOT and EFBIG all mean
    // that the file does not fit and give DiskFull, while EIO gives WriteFailed.
    const struct {
        const char* what;
        CopyFileOps ops;
        CopyStatus status;
    } cases[] = {
        {"disk full after a chunk", FailingWrites(kCopyChunkBytes, ENOSPC), CopyStatus::DiskFull},
        {"quota at once", FailingWrites(0, EDQUOT), CopyStatus::DiskFull},
        {"input/output error", FailingWrites(100, EIO), CopyStatus::WriteFailed},
        {"larger than the file system takes", FailingWrites(100, EFBIG), CopyStatus::DiskFull},
        {"flush fails",
         [] {
             // Here each write succeeds and only the flush fails. The old file must still be
             // there, so the flush has to come before the copy takes over the name.
             CopyFileOps ops = SystemCopyFileOps();
             ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
             return ops;
         }(),
         CopyStatus::WriteFailed},
    };
    // Longer than two chunks, so a failure after the first chunk strikes in the middle of the
    // file.
    const std::string source = Source(kCopyChunkBytes * 2 + 17);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    const std::vector<uint8_t> existing = RandomBytes(5000, 7);
    for (const auto& c : cases) {
        // Written again for each case, so damage done in one case cannot carry over into the next.
        ASSERT_TRUE(WriteFileBytes(destination, existing));
        const CopyResult result =
            CopyRecordingFile(source, destination, ExistingFile::Replace, {}, {}, c.ops);
        EXPECT_EQ(result.status, c.status) << c.what;
        // The errno of the failed call must survive the clean-up that follows it.
        EXPECT_NE(result.systemError, 0) << c.what;
        EXPECT_EQ(ReadFileBytes(destination), existing) << c.what;
        EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"})
            << c.what;
    }
}

TEST_F(BackupCopy, AFullDiskKeepsTheExistingDestination) {
    const std::string disk = m_target.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    // A file system of 1 MiB, or 1048576 bytes.
    test::ScratchMount mount(disk, 1u << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no private mounts here; the write seam case covers a full disk";
    }
    const std::string destination = disk + "/20221130_120000_E.CDR";
    const std::vector<uint8_t> existing = RandomBytes(64 * 1024, 3);
    ASSERT_TRUE(WriteFileBytes(destination, existing));
    // The old file takes 65536 bytes, leaving at most 983040. Three chunks must be more than that,
    // so this test relies on kCopyChunkBytes being above 327680.
    const CopyResult result =
        CopyRecordingFile(Source(3 * kCopyChunkBytes), destination, ExistingFile::Replace);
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
        // Without a mount the folder's permissions have to stand in for the read-only disk. They
        // do not hold back root, for whom the test would prove nothing.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root writes through folder permissions and no mount is allowed";
        }
        ASSERT_EQ(::chmod(disk.c_str(), 0555), 0);
    }
    // Only the target is read-only; the source is written to the card folder, which stays
    // writable.
    const CopyResult result =
        CopyRecordingFile(Source(1000), disk + "/20221130_120000_E.CDR", ExistingFile::Keep);
    EXPECT_EQ(result.status, CopyStatus::TargetNotWritable);
    EXPECT_TRUE(FolderNames(disk).empty());
    ::chmod(disk.c_str(), 0755);
}

TEST_F(BackupCopy, MissingFilesAndImpossiblePathsAreTold) {
    const std::string source = Source(1000);
    // The first status that applies is expected for each path. A folder given as the source
    // exists, so it counts as unreadable and not as missing, and a name of 300 characters is over
    // the 255 bytes Linux file systems commonly allow.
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
        EXPECT_EQ(CopyRecordingFile(c.source, c.destination, ExistingFile::Keep).status, c.status)
            << c.destination;
    }
    // None of the failures may leave a file behind, nor may the copy create the missing folder by
    // itself.
    EXPECT_TRUE(FolderNames(m_target.path()).empty());
}

TEST_F(BackupCopy, CancelLeavesNoFileAndKeepsTheExistingOne) {
    const std::string source = Source(kCopyChunkBytes * 4);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    const std::vector<uint8_t> existing = RandomBytes(100, 5);
    ASSERT_TRUE(WriteFileBytes(destination, existing));
    std::stop_source stop;
    const CopyResult result =
        CopyRecordingFile(source, destination, ExistingFile::Replace, stop.get_token(),
                          [&](uint64_t copied, uint64_t) {
                              // The source is four chunks long, so a stop after the first still
                              // leaves most of the copy undone. Later reports may ask again, which
                              // has no further effect.
                              if (copied >= kCopyChunkBytes) {
                                  stop.request_stop();  // the user cancels after the first chunk
                              }
                          });
    EXPECT_EQ(result.status, CopyStatus::Cancelled);
    EXPECT_EQ(ReadFileBytes(destination), existing);
    EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
}

// Without the user's word anything of the destination's name stays, also when it appears
// while the copy runs; with it, the complete copy takes a file's place, never a folder's.
TEST_F(BackupCopy, AnExistingDestinationIsReplacedOnlyWhenAsked) {
    const std::string source = Source(kCopyChunkBytes * 2 + 9);
    const std::string name = "20221130_120000_E.CDR";
    const std::string destination = m_target.file(name);
    const std::vector<uint8_t> existing = RandomBytes(300, 11);
    enum class Thing { File, DanglingLink, Folder };
    // With Keep, anything of that name gives TargetExists. With Replace a folder still cannot be
    // replaced by a file, so the result is WriteFailed with EISDIR.
    const struct {
        const char* what;
        Thing thing;
        bool duringCopy;  // put there after the first chunk, not before the copy
        ExistingFile existing;
        CopyStatus status;
        int systemError;
    } cases[] = {
        {"a file", Thing::File, false, ExistingFile::Keep, CopyStatus::TargetExists, EEXIST},
        {"a file appearing during the copy", Thing::File, true, ExistingFile::Keep,
         CopyStatus::TargetExists, EEXIST},
        {"a dangling link", Thing::DanglingLink, false, ExistingFile::Keep,
         CopyStatus::TargetExists, EEXIST},
        {"a folder, replacing agreed", Thing::Folder, false, ExistingFile::Replace,
         CopyStatus::WriteFailed, EISDIR},
        {"a folder appearing during the copy, replacing agreed", Thing::Folder, true,
         ExistingFile::Replace, CopyStatus::WriteFailed, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto put = [&] {
            switch (c.thing) {
                case Thing::File:
                    EXPECT_TRUE(WriteFileBytes(destination, existing));
                    break;
                case Thing::DanglingLink:
                    // The link points to a name that does not exist. A check that follows links
                    // would find nothing there and take the destination for free.
                    EXPECT_EQ(::symlink("nowhere", destination.c_str()), 0);
                    break;
                case Thing::Folder:
                    EXPECT_EQ(::mkdir(destination.c_str(), 0755), 0);
                    break;
            }
        };
        if (!c.duringCopy) {
            put();
        }
        bool putDone = false;
        const CopyResult result =
            CopyRecordingFile(source, destination, c.existing, {}, [&](uint64_t copied, uint64_t) {
                // Done once only, although progress is reported repeatedly: a second mkdir would
                // fail and spoil the test. The source is two chunks and 9 bytes long, so data
                // remains to be copied at this point and the engine must notice the newcomer when
                // it finishes.
                if (c.duringCopy && !putDone && copied >= kCopyChunkBytes) {
                    putDone = true;
                    put();
                }
            });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.systemError, c.systemError);
        EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{name}) << "nothing else";
        struct stat info {};
        // lstat looks at the link itself, where stat would follow it to the missing target and
        // fail.
        ASSERT_EQ(::lstat(destination.c_str(), &info), 0);
        // Each branch checks that the thing is still what it was and then removes it, so the next
        // case starts with an empty folder.
        switch (c.thing) {
            case Thing::File:
                EXPECT_EQ(ReadFileBytes(destination), existing);
                ::unlink(destination.c_str());
                break;
            case Thing::DanglingLink:
                EXPECT_TRUE(S_ISLNK(info.st_mode));
                ::unlink(destination.c_str());
                break;
            case Thing::Folder:
                EXPECT_TRUE(S_ISDIR(info.st_mode));
                ::rmdir(destination.c_str());
                break;
        }
    }
}

// A copy into the card's own folder, or onto a link to the recording: refused whatever the
// user agreed to, and the recording stays as it was.
TEST_F(BackupCopy, TheRecordingItselfIsNeverTheDestination) {
    const std::string source = Source(kCopyChunkBytes + 77);
    const std::string link = m_target.file("20221130_120000_E.CDR");
    // The two kinds of link have a path of their own but lead to the recording's data, so
    // comparing the path strings would not be enough to recognise them.
    const struct {
        const char* what;
        std::string destination;
        std::function<void()> make;  // before the copy, or after its first chunk
        bool duringCopy;
    } cases[] = {
        {"the recording's own path", source, [] {}, false},
        {"a hard link to it", link, [&] { EXPECT_EQ(::link(source.c_str(), link.c_str()), 0); },
         false},
        {"a symbolic link to it", link,
         [&] { EXPECT_EQ(::symlink(source.c_str(), link.c_str()), 0); }, false},
        {"a hard link to it made during the copy", link,
         [&] { EXPECT_EQ(::link(source.c_str(), link.c_str()), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.duringCopy) {
            c.make();
        }
        // Listed after make has run, so a link made beforehand belongs to the names that must
        // still be there at the end.
        const std::set<std::string> cardNames = FolderNames(m_card.path());
        const std::set<std::string> targetNames = FolderNames(m_target.path());
        bool made = false;
        // Replace is passed in all cases, to show that even the user's consent does not allow
        // this.
        const CopyResult result = CopyRecordingFile(
            source, c.destination, ExistingFile::Replace, {}, [&](uint64_t copied, uint64_t) {
                if (c.duringCopy && !made && copied >= kCopyChunkBytes) {
                    // A second call would fail because the link already exists, and the check
                    // inside make would report it.
                    made = true;
                    c.make();
                }
            });
        EXPECT_EQ(result.status, CopyStatus::TargetIsSource);
        // Opening the destination for writing through a link would have emptied or overwritten the
        // recording; the bytes show that this did not happen.
        EXPECT_EQ(ReadFileBytes(source), m_source);
        EXPECT_EQ(FolderNames(m_card.path()), cardNames);
        // The earlier listing was taken before the link was made, so its name is expected here
        // explicitly.
        if (c.duringCopy) {
            EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
        } else {
            EXPECT_EQ(FolderNames(m_target.path()), targetNames);
        }
        ::unlink(link.c_str());
    }
}

// Whether the file system of `folder` makes unnamed files (tmpfs, ext4, xfs, btrfs do; an
// overlay on an older kernel does not, and the copy then falls back to a hidden name).
bool MakesUnnamedFiles(const std::string& folder) {
    // O_TMPFILE takes a folder and creates a file in it without a name, which disappears when its
    // descriptor is closed, so the probe leaves nothing behind.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// A process killed in the middle of a copy leaves nothing of it: no name of the copy is ever
// in the folder before it is complete, and an older file of its name is untouched.
TEST_F(BackupCopy, AKilledCopyLeavesNoFile) {
    if (!MakesUnnamedFiles(m_target.path())) {
        GTEST_SKIP() << "no unnamed files on the file system of " << m_target.path();
    }
    const std::string source = Source(kCopyChunkBytes * 4);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    const std::vector<uint8_t> older = RandomBytes(500, 13);
    ASSERT_TRUE(WriteFileBytes(destination, older));
    // The child reports through this pipe that its first chunk is written, so the kill comes at a
    // known point and not after a guessed delay.
    int wrote[2];
    ASSERT_EQ(::pipe2(wrote, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The copy writes its first chunk, says so and waits to be killed.
        CopyFileOps ops = SystemCopyFileOps();
        // The data is written first and the report sent afterwards, so the parent never kills
        // before there is a partial copy.
        ops.write = [&](int fd, const void* data, size_t size) -> ssize_t {
            const ssize_t written = ::write(fd, data, size);
            const char byte = 1;
            if (::write(wrote[1], &byte, 1) == 1) {
                // pause returns once a signal handler has run, hence the loop: the child must not
                // go on copying.
                for (;;) {
                    ::pause();
                }
            }
            return written;
        };
        CopyRecordingFile(source, destination, ExistingFile::Replace, {}, {}, ops);
        ::_exit(0);
    }
    ::close(wrote[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child ends without reporting, read
    // returns 0 here instead of waiting for ever.
    const ssize_t got = ::read(wrote[0], &byte, 1);
    // Taken while the child still holds its unfinished copy, to show that the partial file has no
    // name even before the kill.
    const std::set<std::string> whileWriting = FolderNames(m_target.path());
    ::kill(child, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait; it is repeated until the child has been collected.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(wrote[0]);
    // Checked only now, after the child is killed and collected, so a failing test does not leave
    // a process behind.
    ASSERT_EQ(got, 1) << "the copy did not write";
    // Proves that the child died by the signal; reaching _exit would have meant that the copy ran
    // to its end.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(whileWriting, std::set<std::string>{"20221130_120000_E.CDR"});
    EXPECT_EQ(FolderNames(m_target.path()), std::set<std::string>{"20221130_120000_E.CDR"});
    EXPECT_EQ(ReadFileBytes(destination), older);
}

// A write that takes its time, so a copy can be stopped while it runs.
CopyFileOps SlowWrites(std::chrono::milliseconds perChunk) {
    CopyFileOps ops = SystemCopyFileOps();
    ops.write = [perChunk](int fd, const void* data, size_t size) {
        // The pause comes with each write call, so the time grows with the number of calls: three
        // writes at 5 ms take at least 15 ms.
        std::this_thread::sleep_for(perChunk);
        return ::write(fd, data, size);
    };
    return ops;
}

// The copy as the backup's progress box runs it: RunBackup on a background job.
auto BackupWork(BackupRequest request, CopyFileOps ops) {
    // The lambda owns the request and the functions, because the job calls it on another thread
    // when the arguments of BackupWork no longer exist.
    return [request = std::move(request), ops = std::move(ops)](std::stop_token stop,
                                                                const JobProgress& progress) {
        return RunBackup(request, stop, progress, ops);
    };
}

TEST_F(BackupCopy, TheJobCopiesOnItsOwnThreadAndEndsOnce) {
    const std::string source = Source(kCopyChunkBytes * 2 + 5);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    // Slow enough that the first copy should still be running when the second Start is tried.
    const CopyFileOps ops = SlowWrites(std::chrono::milliseconds(5));
    BackgroundJob job;
    std::mutex lock;
    std::vector<CopyResult> ended;                    // guarded by lock
    std::thread::id endedOn;                          // guarded by lock
    std::vector<std::pair<double, double>> progress;  // guarded by lock
    // Called from the job's thread, so the records are shared between threads and need the lock.
    const JobProgress onProgress = [&](double fraction, double secondsLeft) {
        std::lock_guard guard(lock);
        progress.emplace_back(fraction, secondsLeft);
    };
    const auto onEnded = [&](const CopyResult& result) {
        std::lock_guard guard(lock);
        ended.push_back(result);
        endedOn = std::this_thread::get_id();
    };
    ASSERT_TRUE(job.Start(BackupWork({source, destination}, ops), onProgress, onEnded));
    // The refused job gets the same callbacks. It must not call them either, which the count of
    // exactly one ending below confirms.
    EXPECT_FALSE(job.Start(BackupWork({source, destination}, ops), onProgress, onEnded))
        << "one copy at a time";
    // Waits until the copy and its callbacks are finished; the results are complete only after
    // this.
    job.Join();
    EXPECT_FALSE(job.Running());
    std::lock_guard guard(lock);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].status, CopyStatus::Ok);
    // The ending is reported on the job's own thread, so a receiver with widgets has to pass it on
    // to its own thread.
    EXPECT_NE(endedOn, std::this_thread::get_id());
    EXPECT_EQ(ReadFileBytes(destination), m_source);
    // The share copied grows below 1 until the copy has its name, then 1 with nothing left.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), std::make_pair(1.0, 0.0));
    // Stops before the last report, the only one allowed to reach 1. The others must grow
    // strictly, so no share is reported twice.
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LT(progress[i].first, 1.0);
        if (i > 0) {
            EXPECT_LT(progress[i - 1].first, progress[i].first);
        }
    }
}

TEST_F(BackupCopy, DestroyingARunningJobCancelsAndJoinsIt) {
    // A large sparse file: the copy would take seconds at the slow writes' pace.
    const std::string source = m_card.file("20221130_120000_E.CDR");
    ASSERT_TRUE(WriteFileBytes(source, {}));
    // Extends the empty file to 100 MiB, or 104857600 bytes, without writing any data; the gap
    // reads as zeros.
    ASSERT_EQ(::truncate(source.c_str(), 100 << 20), 0);
    const std::string destination = m_target.file("20221130_120000_E.CDR");
    std::atomic<int> progressCalls{0};
    // Starts at -1 to mark that no result has arrived yet.
    std::atomic<int> status{-1};
    {
        // The inner block ends the job's life before the checks, while the counters outside it
        // outlive the callbacks that write to them.
        BackgroundJob job;
        ASSERT_TRUE(job.Start(
            BackupWork({source, destination}, SlowWrites(std::chrono::milliseconds(20))),
            [&](double, double) { ++progressCalls; },
            [&](const CopyResult& result) { status = static_cast<int>(result.status); }));
        // Waits for the first progress report, so that a copy already under way is cancelled and
        // not one that has yet to begin.
        while (progressCalls.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Read right after the block: the destructor must have asked for the stop and also waited
    // until the ending was reported.
    EXPECT_EQ(status.load(), static_cast<int>(CopyStatus::Cancelled));
    EXPECT_TRUE(FolderNames(m_target.path()).empty());
}

}  // namespace
}  // namespace kestro
