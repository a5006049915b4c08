// The drive list on Linux: the mountinfo parser on fixture text, which mounts are drives,
// the removable rule over a fake /sys tree, stable letters, "--card" folders, the attribute
// word of real files and folders, and the mount-table watcher.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "catalogue/card_messages.h"
#include "platform/drives.h"
#include "platform/file_attributes.h"
#include "platform/mount_watcher.h"
#include "tests/catalogue/message_log.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The message the watcher is given to post (the window's rescan message).
constexpr IdNumber kRescan = CardMessage::UM_RESCAN_DRIVES;

// A desktop's table: pseudo file systems, the root disk, a home partition, a USB card
// reader mounted by the desktop with a blank in its label, a network share, a bind-mounted
// file and a bind-mounted folder of the root disk.
constexpr const char* kDesktopMountInfo =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw\n"
    "24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8k\n"
    "26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "31 22 0:27 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw\n"
    "40 28 8:3 / /home rw,relatime shared:30 - ext4 /dev/sda3 rw\n"
    "41 28 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw,lowerdir=a\n"
    "52 28 7:1 / /snap/core/1 ro,nodev,relatime shared:40 - squashfs /dev/loop1 ro\n"
    "90 26 8:17 / /media/anna/CAM\\040CARD rw,nosuid,nodev,relatime shared:50 - vfat "
    "/dev/sdb1 rw,fmask=0022\n"
    "91 28 0:60 / /mnt/share rw,relatime shared:60 - cifs //nas/video rw,vers=3.0\n"
    "92 28 8:2 /var/lib/hosts /etc/hosts rw,relatime - ext4 /dev/sda2 rw\n"
    "93 28 8:2 /srv/data /data rw,relatime - ext4 /dev/sda2 rw\n"
    "garbage line without fields\n"
    "94 28 8:33 / /mnt/backup rw,relatime - ext4 /dev/sdc1 rw";  // no final newline

TEST(MountInfo, ParsesFieldsEscapesAndOptionalTags) {
    const std::vector<MountEntry> mounts = ParseMountInfo(kDesktopMountInfo);
    ASSERT_EQ(mounts.size(), 14u);  // the garbage line is left out
    const MountEntry& card = mounts[9];
    EXPECT_EQ(card.mountId, 90);
    EXPECT_EQ(card.parentId, 26);
    EXPECT_EQ(card.major, 8u);
    EXPECT_EQ(card.minor, 17u);
    EXPECT_EQ(card.root, "/");
    EXPECT_EQ(card.mountPoint, "/media/anna/CAM CARD");
    EXPECT_EQ(card.fsType, "vfat");
    EXPECT_EQ(card.source, "/dev/sdb1");
    EXPECT_EQ(mounts[11].root, "/var/lib/hosts");
    EXPECT_EQ(mounts[13].mountPoint, "/mnt/backup");
}

TEST(MountInfo, UnescapesOctalSequencesOnly) {
    const struct {
        const char* field;
        const char* text;
    } cases[] = {
        {"/media/a/My\\040Card", "/media/a/My Card"},
        {"tab\\011and\\012newline", "tab\tand\nnewline"},
        {"back\\134slash", "back\\slash"},
        {"\\040", " "},
        {"short\\04", "short\\04"},          // cut off: kept as it is
        {"not\\089octal", "not\\089octal"},  // 8 and 9 are no octal digits
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeMountField(c.field), c.text) << c.field;
    }
}

TEST(MountInfo, ClassifiesFileSystems) {
    const struct {
        const char* type;
        const char* source;
        MountKind kind;
    } cases[] = {
        {"ext4", "/dev/sda1", MountKind::Volume},
        {"vfat", "/dev/sdb1", MountKind::Volume},
        {"exfat", "/dev/mmcblk0p1", MountKind::Volume},
        {"fuseblk", "/dev/sdb1", MountKind::Volume},
        {"btrfs", "/dev/nvme0n1p2", MountKind::Volume},
        {"zfs", "pool/home", MountKind::Volume},
        {"nfs4", "server:/export", MountKind::Remote},
        {"cifs", "//nas/share", MountKind::Remote},
        {"fuse.sshfs", "me@host:", MountKind::Remote},
        {"proc", "proc", MountKind::Skip},
        {"sysfs", "sysfs", MountKind::Skip},
        {"cgroup", "cgroup", MountKind::Skip},
        {"cgroup2", "cgroup2", MountKind::Skip},
        {"tmpfs", "tmpfs", MountKind::Skip},
        {"devtmpfs", "udev", MountKind::Skip},
        {"overlay", "overlay", MountKind::Skip},
        {"squashfs", "/dev/loop3", MountKind::Skip},
        {"fuse.gvfsd-fuse", "gvfsd", MountKind::Skip},
        {"somefs", "/dev/sdd1", MountKind::Volume},  // unknown, but on a block device
        {"somefs", "somewhere", MountKind::Skip},
    };
    for (const auto& c : cases) {
        MountEntry m;
        m.fsType = c.type;
        m.source = c.source;
        EXPECT_EQ(ClassifyMount(m), c.kind) << c.type << " " << c.source;
    }
}

TEST(MountInfo, UserMediaFolders) {
    const struct {
        const char* mountPoint;
        bool below;
    } cases[] = {
        {"/media/anna/CARD", true},
        {"/run/media/anna/SD 1", true},
        {"/media/anna/a/b", true},
        {"/media/CARD", false},
        {"/media/anna", false},
        {"/media/anna/", false},
        {"/media//CARD", false},
        {"/mnt/media/anna/x", false},
        {"/mediax/anna/x", false},
        {"/run/media/anna", false},
        {"/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBelowUserMediaFolder(c.mountPoint), c.below) << c.mountPoint;
    }
}

// The mount holding a path, by whole names and by the path's device: a card on a folder
// named like the start of another, two mounts on one folder (the later on top), a mount
// hidden by a later one above it, and a device no mount above the path has.
TEST(MountInfo, TheMountHoldingAPath) {
    const std::vector<MountEntry> mounts = ParseMountInfo(
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "90 28 8:17 / /media/card rw - vfat /dev/sdb1 rw\n"
        "91 28 8:33 / /mnt/a/b rw - ext4 /dev/sdc1 rw\n"
        "92 28 8:49 / /mnt/a rw - ext4 /dev/sdd1 rw\n"
        "93 90 8:65 / /media/card rw - vfat /dev/sde1 rw\n");
    const struct {
        const char* path;
        unsigned major;
        unsigned minor;
        const char* source;  // of the mount expected; empty: none
    } cases[] = {
        {"/media/card/DCIM/a.mp4", 8, 65, "/dev/sde1"},
        {"/media/card/DCIM/a.mp4", 0, 99, "/dev/sde1"},  // no device match: the one on top
        {"/media/card", 8, 65, "/dev/sde1"},
        {"/media/card2/DCIM", 8, 2, "/dev/sda2"},
        {"/media/cardx", 0, 99, "/dev/sda2"},
        {"/home/anna", 8, 2, "/dev/sda2"},
        {"/mnt/a/b/c", 8, 49, "/dev/sdd1"},  // /mnt/a covers the older mount on /mnt/a/b
        {"/mnt/a/b/c", 8, 33, "/dev/sdc1"},
        {"/mnt/a/b/c", 0, 99, "/dev/sdc1"},  // a device no mount has: the deepest
        {"relative/path", 8, 2, ""},
    };
    for (const auto& c : cases) {
        const std::optional<MountEntry> mount = MountHolding(mounts, c.path, c.major, c.minor);
        EXPECT_EQ(mount ? mount->source : std::string(), c.source)
            << c.path << " " << c.major << ":" << c.minor;
    }
}

// A fake /sys: disks sda (fixed, partitions 1 to 3), sdb (removable, partition 1), sdc
// (fixed, partition 1), mmcblk0 (removable, used whole).
class FakeSys {
  public:
    FakeSys() {
        AddDisk("sda", "8:0", false, {{"sda1", "8:1"}, {"sda2", "8:2"}, {"sda3", "8:3"}});
        AddDisk("sdb", "8:16", true, {{"sdb1", "8:17"}});
        AddDisk("sdc", "8:32", false, {{"sdc1", "8:33"}});
        AddDisk("mmcblk0", "179:0", true, {});
    }
    std::string root() const { return m_dir.path(); }

  private:
    void AddDisk(const std::string& disk, const std::string& numbers, bool removable,
                 const std::vector<std::pair<std::string, std::string>>& partitions) {
        const fs::path diskDir = fs::path(m_dir.path()) / "devices/pci0/usb1/host0/block" / disk;
        fs::create_directories(diskDir);
        std::ofstream(diskDir / "removable") << (removable ? "1\n" : "0\n");
        Link(diskDir, disk, numbers);
        for (const auto& [name, partNumbers] : partitions) {
            fs::create_directories(diskDir / name);
            std::ofstream(diskDir / name / "partition") << "1\n";
            Link(diskDir / name, name, partNumbers);
        }
    }
    void Link(const fs::path& target, const std::string& name, const std::string& numbers) {
        fs::create_directories(fs::path(m_dir.path()) / "dev/block");
        fs::create_directories(fs::path(m_dir.path()) / "class/block");
        fs::create_directory_symlink(target, fs::path(m_dir.path()) / "dev/block" / numbers);
        fs::create_directory_symlink(target, fs::path(m_dir.path()) / "class/block" / name);
    }
    TempDir m_dir;
};

TEST(RemovableRule, SysfsFlagOfTheDeviceOrItsDisk) {
    FakeSys sys;
    const struct {
        unsigned major, minor;
        const char* source;
        bool removable;
    } cases[] = {
        {8, 17, "/dev/sdb1", true},      // a partition: the flag is its disk's
        {8, 2, "/dev/sda2", false},      // a partition of a fixed disk
        {179, 0, "/dev/mmcblk0", true},  // a whole removable device
        {8, 32, "/dev/sdc", false},      // a whole fixed disk (its parent folder has no flag)
        {0, 45, "/dev/sdb1", true},      // fuse: found by the device's name
        {0, 46, "/dev/sda3", false},    {0, 47, "nas:/x", false},  // no device at all
        {9, 9, "/dev/md9", false},                                 // unknown to sysfs
    };
    for (const auto& c : cases) {
        MountEntry m;
        m.major = c.major;
        m.minor = c.minor;
        m.source = c.source;
        EXPECT_EQ(IsRemovableDevice(m, sys.root()), c.removable) << c.major << ":" << c.minor;
    }
}

bool IsFolderExceptHosts(const std::string& path) {
    return path != "/etc/hosts";
}

std::string Describe(const std::vector<Drive>& drives) {
    std::string text;
    for (const Drive& d : drives) {
        const char* type = d.type == DriveType::Fixed       ? "fixed"
                           : d.type == DriveType::Removable ? "removable"
                                                            : "remote";
        text += std::string(1, d.letter) + " " + d.root + " " + type + "\n";
    }
    return text;
}

TEST(DriveList, DesktopTableGivesLettersInMountOrder) {
    FakeSys sys;
    DriveListOptions options;
    options.sysRoot = sys.root();
    options.isDirectory = IsFolderExceptHosts;
    DriveList list(options);
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(kDesktopMountInfo)),
              "C / fixed\n"
              "D /home/ fixed\n"
              "E /media/anna/CAM CARD/ removable\n"
              "F /mnt/share/ remote\n"
              "G /mnt/backup/ fixed\n");
}

TEST(DriveList, RemovableBelowTheUserMediaFolderWithoutSysfsFlag) {
    DriveListOptions options;
    options.sysRoot = "/nonexistent-sys";
    options.isDirectory = [](const std::string&) { return true; };
    DriveList list(options);
    const std::string table =
        "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "2 1 8:65 / /run/media/bo/SD rw - exfat /dev/sde1 rw\n"
        "3 1 8:81 / /media/usbstick rw - vfat /dev/sdf1 rw\n";  // no user folder: fixed
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(table)),
              "C / fixed\nD /run/media/bo/SD/ removable\nE /media/usbstick/ fixed\n");
}

TEST(DriveList, LettersStayWithTheirMountsAcrossRescans) {
    TempDir cards;
    const std::string copied = cards.file("copied");
    DriveListOptions options;
    options.sysRoot = "/nonexistent-sys";
    options.isDirectory = [](const std::string&) { return true; };
    options.cardFolders = {copied + "/"};  // a trailing slash names the same folder
    DriveList list(options);

    const std::string root = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    const std::string a = "10 1 8:17 / /media/u/A rw - vfat /dev/sdb1 rw\n";
    const std::string b = "11 1 8:33 / /media/u/B rw - vfat /dev/sdc1 rw\n";
    const std::string c = "12 1 8:49 / /media/u/C rw - vfat /dev/sdd1 rw\n";

    // Mounted volumes first, in mount order, then the card folder.
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(root + a + b)),
              "C / fixed\nD /media/u/A/ removable\nE /media/u/B/ removable\nF " + copied +
                  "/ removable\n");
    // A leaves: B and the folder keep their letters.
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(root + b)),
              "C / fixed\nE /media/u/B/ removable\nF " + copied + "/ removable\n");
    // C arrives: it takes the lowest free letter.
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(root + b + c)),
              "C / fixed\nD /media/u/C/ removable\nE /media/u/B/ removable\nF " + copied +
                  "/ removable\n");
    // A comes back as a new mount: a free letter again.
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(root + b + c + a)),
              "C / fixed\nD /media/u/C/ removable\nE /media/u/B/ removable\nF " + copied +
                  "/ removable\nG /media/u/A/ removable\n");
}

TEST(DriveList, CardFoldersAreRemovableDrivesAfterTheMountedOnes) {
    TempDir dir;
    DriveListOptions options;
    options.sysRoot = "/nonexistent-sys";
    options.isDirectory = [](const std::string&) { return true; };
    options.cardFolders = {dir.file("one"), dir.file("two"), "/mnt/disk", "/"};
    DriveList list(options);
    const std::string table =
        "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "2 1 8:17 / /mnt/disk rw - ext4 /dev/sdb1 rw\n";  // a mounted volume given as a card
    EXPECT_EQ(Describe(list.DrivesFromMountInfo(table)), "C / fixed\nD /mnt/disk/ removable\nE " +
                                                             dir.file("one") + "/ removable\nF " +
                                                             dir.file("two") + "/ removable\n");
}

TEST(DriveList, RelativeCardFolderIsMadeAbsoluteOnce) {
    DriveListOptions options;
    options.cardFolders = {"some/card"};
    DriveList list(options);
    ASSERT_EQ(list.CardFolders().size(), 1u);
    EXPECT_EQ(list.CardFolders()[0], (fs::current_path() / "some/card").string());
}

TEST(DriveList, LettersRunOutAfterZ) {
    DriveListOptions options;
    options.sysRoot = "/nonexistent-sys";
    options.isDirectory = [](const std::string&) { return true; };
    DriveList list(options);
    std::string table = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    for (int i = 0; i < 30; ++i) {
        table += std::to_string(100 + i) + " 1 65:" + std::to_string(i) + " / /mnt/v" +
                 std::to_string(i) + " rw - ext4 /dev/sdx" + std::to_string(i) + " rw\n";
    }
    const std::vector<Drive> drives = list.DrivesFromMountInfo(table);
    ASSERT_EQ(drives.size(), 24u);  // C and D to Z
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(drives.back().root, "/mnt/v22/");
}

TEST(DriveList, ThisMachineHasDriveC) {
    DriveList list;
    const std::vector<Drive> drives = list.Drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_EQ(drives[0].type, DriveType::Fixed);
    std::set<char> letters;
    for (const Drive& d : drives) {
        EXPECT_TRUE(letters.insert(d.letter).second) << d.letter;
        EXPECT_EQ(d.root.back(), '/');
    }
}

TEST(FileAttributes, WordOfRealEntries) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    fs::create_directory(dir.file(".dotfolder"));
    std::ofstream(dir.file("file.CDR")) << "12345";
    std::ofstream(dir.file(".hidden")) << "x";
    std::ofstream(dir.file("locked")) << "x";
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory_symlink(dir.file("folder"), dir.file("link-to-folder"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));

    const struct {
        std::string name;
        std::optional<uint32_t> word;
    } cases[] = {
        {"folder", kAttrDirectory},
        {".dotfolder", kAttrDirectory | kAttrHidden},
        {"file.CDR", kAttrArchive},
        {".hidden", kAttrArchive | kAttrHidden},
        {"locked", kAttrArchive | kAttrReadOnly},
        {"link-to-folder", kAttrDirectory},
        {"dangling", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FileAttributeData> data = GetFileAttributesEx(dir.file(c.name));
        ASSERT_EQ(data.has_value(), c.word.has_value()) << c.name;
        if (data) {
            EXPECT_EQ(data->attributes, *c.word) << c.name;
        }
    }
    EXPECT_EQ(GetFileAttributesEx(dir.file("file.CDR"))->size, 5u);
    EXPECT_EQ(GetFileAttributesEx(dir.file("folder"))->size, 0u);
    EXPECT_FALSE(GetFileAttributesEx("").has_value());
}

TEST(FileAttributes, ReadOnlyMountMarksEverything) {
    EXPECT_EQ(AttributesFromMode("/m/DRIVE", S_IFDIR | 0755, true), kAttrDirectory | kAttrReadOnly);
    EXPECT_EQ(AttributesFromMode("/m/a.CDR", S_IFREG | 0644, false), kAttrArchive);
    EXPECT_EQ(AttributesFromMode("/m/.x/", S_IFDIR | 0555, false),
              kAttrDirectory | kAttrHidden | kAttrReadOnly);
}

// Mounting needs privileges; without them only the start and stop are checked.
bool MountTmpfs(const std::string& at) {
    return mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
}

TEST(MountWatcher, StopsPromptlyWithoutAnyChange) {
    test::MessageLog log;
    {
        MountWatcher watcher(&log, kRescan);
        ASSERT_TRUE(watcher.Start());
        EXPECT_TRUE(watcher.Running());
        EXPECT_TRUE(watcher.Start());  // already running: nothing new
    }                                  // joined here; a hang fails the test by its time-out
    MountWatcher neverStarted(&log, kRescan);
    EXPECT_FALSE(neverStarted.Running());
    MountWatcher missing(&log, kRescan, "/nonexistent/mountinfo");
    EXPECT_FALSE(missing.Start());
}

TEST(MountWatcher, PostsTheRescanMessageWhenAVolumeArrivesAndLeaves) {
    TempDir dir;
    const std::string point = dir.file("volume");
    fs::create_directory(point);
    test::MessageLog log;
    MountWatcher watcher(&log, kRescan);
    ASSERT_TRUE(watcher.Start());
    if (!MountTmpfs(point)) {
        GTEST_SKIP() << "mounting is not permitted here (" << errno << ")";
    }
    const bool arrived = log.PumpUntil([&] { return !log.entries.empty(); });
    const size_t afterArrival = log.entries.size();
    umount(point.c_str());
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(log.PumpUntil([&] { return log.entries.size() > afterArrival; }));
    for (const auto& e : log.entries) {
        EXPECT_EQ(e.number, static_cast<int>(kRescan));
        EXPECT_TRUE(e.onOwnThread);
    }
}

TEST(MountWatcher, ARegularFileNeverReportsAChange) {
    TempDir dir;
    std::ofstream(dir.file("table")) << "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    test::MessageLog log;
    MountWatcher watcher(&log, 4242, dir.file("table"));
    ASSERT_TRUE(watcher.Start());
    std::ofstream(dir.file("table"), std::ios::app) << "2 1 8:17 / /mnt rw - ext4 /dev/sdb1 rw\n";
    QCoreApplication::processEvents();
    watcher.Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(watcher.Running());
}

}  // namespace
}  // namespace kestro
