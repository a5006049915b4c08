// The block writer under the MP4 files: whatever order the muxer writes in (the head again
// at the end, gaps it skips, bytes again behind blocks already on their way), the file ends
// up holding exactly the bytes last written at each place, on a disk with direct I/O and on
// one without (tmpfs).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "tests/archive/scratch_mount.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::TempDir;

constexpr int64_t kMb = 1 << 20;

// Writes `size` bytes of a pattern at `at` into both the file and the model.
void WriteBoth(BlockFile& file, std::vector<uint8_t>& model, int64_t at, size_t size,
               std::mt19937& random) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    ASSERT_EQ(file.Write(at, bytes.data(), bytes.size()), 0) << at;
    if (model.size() < at + size) {
        model.resize(at + size, 0);
    }
    std::copy(bytes.begin(), bytes.end(), model.begin() + at);
}

// The muxer's order: a header, room skipped for the index, the data in pieces of many sizes
// across several blocks with a gap, a piece again behind the blocks handed over, then the
// index and the data's size in the head, and a short end.
void WriteLikeTheMuxer(const std::string& path) {
    ASSERT_TRUE(test::WriteFileBytes(path, {}));
    BlockFile file;
    const int64_t head = 200 * 1024 + 17;  // not a multiple of the alignment
    ASSERT_EQ(file.Open(path, head), 0);
    std::mt19937 random(7);
    std::vector<uint8_t> model;
    WriteBoth(file, model, 0, 40, random);
    int64_t at = head + 8;
    WriteBoth(file, model, at - 8, 8, random);
    for (int i = 0; at < 9 * kMb; ++i) {
        const size_t size = i % 7 == 0 ? 3 * kMb + 5 : 1 + random() % 70000;
        WriteBoth(file, model, at, size, random);
        at += static_cast<int64_t>(size);
        if (i == 20) {
            at += 12345;  // a gap: reads as zeros
        }
    }
    WriteBoth(file, model, head + 3 * kMb, 100000, random);  // behind the blocks handed over
    WriteBoth(file, model, 2 * kMb - 10, 20, random);        // across a block boundary, behind
    WriteBoth(file, model, 40, 150000, random);              // the index, in the head
    WriteBoth(file, model, head, 8, random);                 // the data's size
    WriteBoth(file, model, at, 777, random);                 // a short end
    EXPECT_EQ(file.size(), static_cast<int64_t>(model.size()));
    ASSERT_EQ(file.Close(), 0);
    const std::vector<uint8_t> written = test::ReadFileBytes(path);
    ASSERT_EQ(written.size(), model.size());
    EXPECT_TRUE(written == model) << "the file differs from what was written";
}

TEST(BlockFile, HoldsTheBytesLastWrittenAtEachPlace) {
    TempDir folder;  // a disk file system: direct I/O
    WriteLikeTheMuxer(folder.file("on-disk.mp4"));
    const std::string memoryDisk = folder.file("tmpfs");
    ASSERT_EQ(::mkdir(memoryDisk.c_str(), 0755), 0);
    test::ScratchMount mount(memoryDisk, 64 * kMb);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no private mounts here";
    }
    WriteLikeTheMuxer(memoryDisk + "/in-memory.mp4");
}

TEST(BlockFile, AFullDiskIsToldByTheWritesOrTheClose) {
    TempDir folder;
    const std::string disk = folder.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 3 * kMb);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no private mounts here";
    }
    const std::string path = disk + "/full.mp4";
    ASSERT_TRUE(test::WriteFileBytes(path, {}));
    BlockFile file;
    ASSERT_EQ(file.Open(path, 64 * 1024), 0);
    const std::vector<uint8_t> piece(256 * 1024, 1);
    int error = 0;
    for (int64_t at = 64 * 1024; at < 16 * kMb && error == 0; at += 256 * 1024) {
        error = file.Write(at, piece.data(), piece.size());
    }
    if (error == 0) {
        error = file.Close();
    }
    EXPECT_EQ(error, ENOSPC);
}

// A cancelled export drops its files unclosed, with blocks still queued: the thread stops.
TEST(BlockFile, AFileDroppedMidwayStopsItsThread) {
    TempDir folder;
    const std::string path = folder.file("dropped.mp4");
    ASSERT_TRUE(test::WriteFileBytes(path, {}));
    {
        BlockFile file;
        ASSERT_EQ(file.Open(path, 4096), 0);
        const std::vector<uint8_t> piece(3 * kMb, 5);
        for (int64_t at = 4096; at < 24 * kMb; at += static_cast<int64_t>(piece.size())) {
            ASSERT_EQ(file.Write(at, piece.data(), piece.size()), 0);
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_size, 24 * kMb);
}

}  // namespace
}  // namespace kestro
