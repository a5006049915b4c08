// The file system's UUID of a path: read from the device with libblkid on images made with a
// known UUID, from udev's link when there is one, and nothing where there is no block device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "platform/drives.h"
#include "platform/volume_id.h"
#include "tests/archive/scratch_mount.h"
#include "tests/platform/loop_volume.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::TempDir;

// The device a mount point's mount names ("/dev/loop3").
std::string MountSource(const std::string& mountPoint) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string source;
    for (const MountEntry& mount : ParseMountInfo(text)) {
        if (mount.mountPoint == mountPoint) {
            source = mount.source;
        }
    }
    return source;
}

struct ImageCase {
    const char* name;
    test::VolumeType type;
    const char* made;      // the UUID given to mkfs
    const char* expected;  // as the system shows it
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

class VolumeUuidTest : public ::testing::TestWithParam<ImageCase> {};

// The UUID given to mkfs, from the mount's top, a folder, a file and a path through "..";
// read from the device while udev has no link, from the link when it has one.
TEST_P(VolumeUuidTest, TheUuidOfALoopMountedImage) {
    const ImageCase& c = GetParam();
    TempDir top;
    const std::string card = std::filesystem::canonical(top.path()).string() + "/card";
    const test::LoopVolume volume(card, c.type, c.made);
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Problem();
    }
    std::filesystem::create_directories(card + "/DCIM/Front");
    std::ofstream(card + "/DCIM/Front/clip.mp4") << "recording";
    const std::string noLinks = top.file("no-links");  // as without udev
    for (const std::string& path :
         {card, card + "/DCIM", card + "/DCIM/Front/clip.mp4", card + "/DCIM/Front/../Front"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileSystemUuidOf(path, noLinks), std::optional<std::string>(c.expected));
    }

    // udev's links: the one to this device names it; others are passed over.
    const std::string links = top.file("by-uuid");
    std::filesystem::create_directories(links);
    const std::string device = MountSource(card);
    ASSERT_FALSE(device.empty());
    ASSERT_EQ(::symlink("/dev/null", (links + "/0000-0000").c_str()), 0);
    ASSERT_EQ(::symlink(device.c_str(), (links + "/CAFE-0001").c_str()), 0);
    EXPECT_EQ(FileSystemUuidOf(card + "/DCIM", links), std::optional<std::string>("CAFE-0001"));

    // A card is known by its UUID from its root only: a folder on it, as a folder on any
    // disk, is known by its path.
    EXPECT_EQ(CardIdOf(card, noLinks), c.expected);
    EXPECT_EQ(CardIdOf(card + "/DCIM/Front/..", noLinks), card + "/DCIM");
}

INSTANTIATE_TEST_SUITE_P(
    Images, VolumeUuidTest,
    ::testing::Values(ImageCase{"Ext4", test::VolumeType::Ext4,
                                "6f1c2d3e-0a1b-4c5d-8e9f-001122334455",
                                "6f1c2d3e-0a1b-4c5d-8e9f-001122334455"},
                      ImageCase{"Vfat", test::VolumeType::Vfat, "1234ABCD", "1234-ABCD"}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// Nothing for a folder on a file system without a block device (the caller goes by its path
// then), and nothing for a path that does not exist.
TEST(VolumeUuid, NothingWithoutABlockDevice) {
    TempDir top;
    const std::string folder = top.file("memory");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(FileSystemUuidOf(top.file("missing")), std::nullopt);
    const test::ScratchMount mount(folder, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no private mounts here";
    }
    ::mkdir((folder + "/DCIM").c_str(), 0755);
    EXPECT_EQ(FileSystemUuidOf(folder), std::nullopt);
    EXPECT_EQ(FileSystemUuidOf(folder + "/DCIM"), std::nullopt);
    // A card without a UUID is known by its path; a folder that is not there by nothing.
    const std::string canonical = std::filesystem::canonical(folder).string();
    EXPECT_EQ(CardIdOf(folder + "/DCIM/.."), canonical);
    EXPECT_EQ(CardIdOf(top.file("missing")), "");
}

}  // namespace
}  // namespace kestro
