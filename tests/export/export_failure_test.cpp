// Failures of both export modes: each is told with its reason, and no file of the export is
// left behind while files of the same names that were there before stay as they were. Full
// and read-only disks are real small tmpfs mounts where the process may mount them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "export/export_engine.h"
#include "export/output_file.h"
#include "platform/background_job.h"
#include "tests/archive/scratch_mount.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::Fixture;
using test::FixturePath;
using test::TempDir;

const ExportMode kModes[] = {ExportMode::Copy, ExportMode::Composite};

const char* ModeName(ExportMode mode) {
    return mode == ExportMode::Copy ? "copy" : "composite";
}

// A request of `mode` for `fixture` into `folder` (composite: clip.mp4 in it).
ExportRequest RequestInto(ExportMode mode, const std::string& folder,
                          Fixture fixture = Fixture::H264Four) {
    ExportRequest request;
    request.sourcePath = FixturePath(fixture);
    request.mode = mode;
    request.target = mode == ExportMode::Copy ? folder : folder + "/clip.mp4";
    return request;
}

// The name the export would write first: an older file of that name must survive.
std::string FirstName(const ExportRequest& request) {
    return request.mode == ExportMode::Copy
               ? ChannelFileName(RecordingBaseName(request.sourcePath), 0)
               : std::string("clip.mp4");
}

TEST(ExportFailure, AFullDiskIsToldAndTheOlderFileStays) {
    for (const ExportMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        TempDir top;
        const std::string disk = top.file("disk");
        ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
        test::ScratchMount mount(disk, 96 * 1024);
        if (!mount.Mounted()) {
            GTEST_SKIP() << "no private mounts here";
        }
        ExportRequest request = RequestInto(mode, disk);
        request.replaceExisting = true;  // the older file would go, were the export complete
        const std::string older = disk + "/" + FirstName(request);
        const std::vector<uint8_t> olderBytes(5000, 7);
        ASSERT_TRUE(test::WriteFileBytes(older, olderBytes));
        const ExportResult result = RunExport(request);
        EXPECT_EQ(result.status, ExportStatus::DiskFull) << ExportFailureReason(result);
        EXPECT_EQ(result.systemError, ENOSPC);
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(test::FolderNames(disk), std::vector<std::string>{FirstName(request)});
        EXPECT_EQ(test::ReadFileBytes(older), olderBytes);
    }
}

TEST(ExportFailure, FoldersThatCannotTakeTheFilesAreTold) {
    for (const ExportMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        TempDir top;
        // Missing.
        ExportResult result = RunExport(RequestInto(mode, top.file("no such folder")));
        EXPECT_EQ(result.status, ExportStatus::TargetFolderMissing) << ExportFailureReason(result);
        EXPECT_EQ(result.systemError, ENOENT);
        // Read-only.
        const std::string disk = top.file("disk");
        ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
        test::ScratchMount mount(disk, 1 << 20, /*readOnly=*/true);
        if (!mount.Mounted()) {
            if (::geteuid() == 0) {
                continue;  // root writes through folder permissions and may not mount here
            }
            ASSERT_EQ(::chmod(disk.c_str(), 0555), 0);
        }
        result = RunExport(RequestInto(mode, disk));
        EXPECT_EQ(result.status, ExportStatus::TargetNotWritable) << ExportFailureReason(result);
        EXPECT_NE(result.systemError, 0);
        EXPECT_TRUE(test::FolderNames(disk).empty());
        ::chmod(disk.c_str(), 0755);
    }
}

TEST(ExportFailure, ACancelMidwayLeavesNothingBehind) {
    for (const ExportMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        TempDir out;
        ExportRequest request = RequestInto(mode, out.path());
        request.replaceExisting = true;
        const std::string older = out.file(FirstName(request));
        ASSERT_TRUE(test::WriteFileBytes(older, {1, 2, 3}));
        std::stop_source stop;
        double stoppedAt = -1;
        const ExportResult result =
            RunExport(request, stop.get_token(), [&](double fraction, double) {
                if (fraction >= 0.3 && stoppedAt < 0) {
                    stoppedAt = fraction;
                    stop.request_stop();
                }
            });
        EXPECT_GE(stoppedAt, 0.3);
        EXPECT_EQ(result.status, ExportStatus::Cancelled) << ExportFailureReason(result);
        EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{FirstName(request)});
        EXPECT_EQ(test::ReadFileBytes(older), (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST(ExportFailure, TheJobRunsOnItsOwnThreadAndCancels) {
    for (const ExportMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        TempDir out;
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        ExportResult last;
        std::atomic<int> progressCalls{0};
        // The export as the window's progress box runs it: a background job.
        const auto exportInto = [](ExportRequest request) {
            return [request](std::stop_token stop, const JobProgress& progress) {
                return RunExport(request, stop, progress);
            };
        };
        BackgroundJob job;
        const JobProgress progress = [&](double, double) { ++progressCalls; };
        const auto finished = [&](const ExportResult& result) {
            std::lock_guard guard(lock);
            last = result;
            done = true;
            ended.notify_all();
        };
        ASSERT_TRUE(job.Start(exportInto(RequestInto(mode, out.path())), progress, finished));
        EXPECT_FALSE(job.Start(exportInto(RequestInto(mode, out.path())), progress, finished))
            << "one at a time";
        job.Cancel();
        {
            std::unique_lock guard(lock);
            ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(60), [&] { return done; }));
        }
        job.Join();
        EXPECT_FALSE(job.Running());
        // A cancel right at the start may still find the export complete; either way no
        // partial file is there.
        if (last.status == ExportStatus::Cancelled) {
            EXPECT_TRUE(test::FolderNames(out.path()).empty());
        } else {
            EXPECT_EQ(last.status, ExportStatus::Ok);
        }
        // The job starts again after an end, and runs to completion.
        done = false;
        ASSERT_TRUE(job.Start(exportInto(RequestInto(mode, out.path())), progress, finished));
        {
            std::unique_lock guard(lock);
            ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(120), [&] { return done; }));
        }
        job.Join();
        EXPECT_EQ(last.status, ExportStatus::Ok) << ExportFailureReason(last);
        EXPECT_GT(progressCalls.load(), 0);
    }
}

TEST(ExportFailure, BadRecordingsAndRequestsAreTold) {
    const struct {
        const char* what;
        ExportMode mode;
        Fixture fixture;
        double from, to;
        uint8_t mask;
        ExportStatus status;
    } cases[] = {
        // What a recording that breaks off holds is exported (ExportBreakOff below); a range
        // that starts after the break has nothing to export.
        {"truncated, whole", ExportMode::Copy, Fixture::Truncated, kRangeOpen, kRangeOpen, 0,
         ExportStatus::Ok},
        {"truncated, whole", ExportMode::Composite, Fixture::Truncated, kRangeOpen, kRangeOpen, 0,
         ExportStatus::Ok},
        {"truncated, the readable second", ExportMode::Copy, Fixture::Truncated, kRangeOpen, 1.0, 0,
         ExportStatus::Ok},
        {"truncated, after the break", ExportMode::Copy, Fixture::Truncated, 2.5, kRangeOpen, 0,
         ExportStatus::SourceDamaged},
        {"truncated, after the break", ExportMode::Composite, Fixture::Truncated, 2.0, 2.5, 0,
         ExportStatus::SourceDamaged},
        // No frame count to bound the index by: it is moved in front at the end.
        {"unfinished header", ExportMode::Copy, Fixture::Unfinished, kRangeOpen, kRangeOpen, 0,
         ExportStatus::Ok},
        {"unfinished header", ExportMode::Composite, Fixture::Unfinished, 1.0, kRangeOpen, 0,
         ExportStatus::Ok},
        {"empty file", ExportMode::Copy, Fixture::Empty, kRangeOpen, kRangeOpen, 0,
         ExportStatus::SourceUnreadable},
        {"empty file", ExportMode::Composite, Fixture::Empty, kRangeOpen, kRangeOpen, 0,
         ExportStatus::SourceUnreadable},
        {"range after the end", ExportMode::Copy, Fixture::H264Four, 100, kRangeOpen, 0,
         ExportStatus::NoVideoInRange},
        {"range after the end", ExportMode::Composite, Fixture::H264Four, 100, 101, 0,
         ExportStatus::NoVideoInRange},
        {"range starting at the end", ExportMode::Copy, Fixture::H264Four, 5, kRangeOpen, 0,
         ExportStatus::NoVideoInRange},
        {"range starting far after the end", ExportMode::Composite, Fixture::H264Four, 1e20,
         kRangeOpen, 0, ExportStatus::NoVideoInRange},
        {"channel not there", ExportMode::Copy, Fixture::HevcTwo, kRangeOpen, kRangeOpen, 0b1000,
         ExportStatus::InvalidRequest},
        {"end before start", ExportMode::Composite, Fixture::H264Four, 3, 2, 0,
         ExportStatus::InvalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + ModeName(c.mode));
        TempDir out;
        ExportRequest request = RequestInto(c.mode, out.path(), c.fixture);
        request.fromSec = c.from;
        request.toSec = c.to;
        request.channelMask = c.mask;
        const ExportResult result = RunExport(request);
        EXPECT_EQ(result.status, c.status) << ExportFailureReason(result);
        if (c.status != ExportStatus::Ok) {
            EXPECT_FALSE(ExportFailureReason(result).empty());
            EXPECT_TRUE(test::FolderNames(out.path()).empty());
        }
    }
    TempDir out;
    ExportRequest request = RequestInto(ExportMode::Copy, out.path());
    request.sourcePath = out.file("gone.CDR");
    EXPECT_EQ(RunExport(request).status, ExportStatus::SourceMissing);
}

// A recording that breaks off (a power cut: its header states more pictures than it holds) is
// exported up to the break, with a warning that says where; the pictures counted by an
// independent listing of its samples.
TEST(ExportBreakOff, WhatIsReadableIsExportedWithAWarning) {
    const std::string& recording = FixturePath(Fixture::Truncated);
    std::string listing;
    test::RunCommand(
        std::string(KESTRO_BIN_DIR) + "/kestro-dump samples " + test::Quoted(recording), &listing);
    int pictures = 0;  // channel 0's
    for (size_t at = listing.find("video 0 "); at != std::string::npos;
         at = listing.find("video 0 ", at + 1)) {
        ++pictures;
    }
    ASSERT_GT(pictures, 30);
    ASSERT_LT(pictures, 90) << "the fixture breaks off before its 90 pictures";
    char upTo[32];
    std::snprintf(upTo, sizeof upTo, "%.2f s", pictures / 30.0);
    const std::string warning = "the recording breaks off after " + std::to_string(pictures) +
                                " of the 90 pictures its header states; exported up to " + upTo;
    for (const ExportMode mode : kModes) {
        for (const double from : {kRangeOpen, 1.0}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " from " + std::to_string(from));
            TempDir out;
            ExportRequest request = RequestInto(mode, out.path(), Fixture::Truncated);
            request.fromSec = from;
            const ExportResult result = RunExport(request);
            ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
            EXPECT_EQ(result.warning, warning);
            const std::string video = result.files.front();
            EXPECT_EQ(test::RunCommand("ffmpeg -nostdin -v error -xerror -i " +
                                       test::Quoted(video) + " -f null - 2>&1"),
                      0);
            const int in = from == kRangeOpen ? 0 : 30;
            if (mode == ExportMode::Composite || from == kRangeOpen) {
                EXPECT_EQ(test::ProbeValue(video, "v:0", "nb_read_frames"),
                          std::to_string(pictures - in));
            }
        }
    }
    // A recording whose header states no count (an unfinished one) has nothing to warn of.
    TempDir out;
    const ExportResult whole =
        RunExport(RequestInto(ExportMode::Copy, out.path(), Fixture::Unfinished));
    ASSERT_EQ(whole.status, ExportStatus::Ok) << ExportFailureReason(whole);
    EXPECT_EQ(whole.warning, "");
}

TEST(ExportFailure, ADamagedPictureIsConcealedAndCounted) {
    TempDir out;
    // The lossless copy keeps the damaged sample as it is; the composite conceals it.
    ExportResult result = RunExport(RequestInto(ExportMode::Copy, out.path(), Fixture::Corrupt));
    EXPECT_EQ(result.status, ExportStatus::Ok);
    result = RunExport(RequestInto(ExportMode::Composite, out.path(), Fixture::Corrupt));
    ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    EXPECT_GE(result.decodeErrors, 1);
    EXPECT_EQ(result.videoFrames, 90);
}

}  // namespace
}  // namespace kestro
