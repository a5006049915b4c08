// The machine's drives: the mounted volumes of /proc/self/mountinfo with letters, plus the
// folders given with "--card DIR", which count as removable drives.
//
// "/" is drive C (fixed). Every other real volume (a block device or a disk file system,
// never a pseudo file system, an overlay or a bind-mounted file) takes a letter from D on
// in mount order and keeps it while the mount lasts; the "--card" folders take theirs
// after the mounted volumes and keep them too. A volume is removable when its block device
// (or the disk it is a partition of) has the sysfs attribute `removable` set to 1, or when
// it is mounted below /media/<user> or /run/media/<user>. A "--card" folder is a drive
// while it is a folder: one that is taken away leaves the list at the next scan, as a card
// pulled from its slot. The root text of a drive is its path ending in "/".
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// One line of a mountinfo file, with the octal escapes (\040 for a blank, ...) undone.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the part of the file system that is mounted ("/" for all of it)
    std::string mountPoint;  // where it is mounted
    std::string fsType;
    std::string source;  // "/dev/sdb1", "tmpfs", "server:/export", ...
};

// Undoes the kernel's octal escapes ("\040" -> ' ', "\134" -> '\\'); other text is kept.
std::string UnescapeMountField(std::string_view field);

// Parses the text of a mountinfo file in line order; lines that do not parse are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount that holds `canonicalPath` (absolute, without links, "." or ".."): of the mounts
// whose mount point is the path or a folder above it (by whole names: "/media/card" does not
// hold "/media/card2"), those of the device `major`:`minor` (the path's st_dev) when there
// are any, else all; of these the deepest, and of several on the same folder the last mounted
// (the one on top). Nothing when no mount point is above the path.
std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& mounts,
                                       std::string_view canonicalPath, unsigned major,
                                       unsigned minor);

enum class DriveType { Fixed, Removable, Remote };

struct Drive {
    char letter = 0;   // 'C' to 'Z'
    std::string root;  // ends with "/"
    DriveType type = DriveType::Fixed;
};

// What kind of file system a mount is: nothing to list (pseudo and memory file systems,
// overlays, images), a network share, or a disk volume.
enum class MountKind { Skip, Remote, Volume };
MountKind ClassifyMount(const MountEntry& mount);

// True when the mount lies below /media/<user>/ or /run/media/<user>/.
bool IsBelowUserMediaFolder(std::string_view mountPoint);

// True when the sysfs `removable` attribute of the mount's block device, or of the disk
// the device is a partition of, is 1. `sysRoot` is "/sys" or a fake tree in tests.
bool IsRemovableDevice(const MountEntry& mount, const std::string& sysRoot);

// Letters by identity: a key keeps its letter while it is present; a new key takes the
// lowest free letter from D on (none when all are taken).
class DriveLetterTable {
  public:
    // `keys` in the order in which new ones are to be served; returns one letter per key
    // (0: no letter left).
    std::vector<char> Assign(const std::vector<std::string>& keys);

  private:
    std::map<std::string, char> m_assigned;
};

struct DriveListOptions {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
    std::vector<std::string> cardFolders;  // "--card DIR"; made absolute at construction
    // Whether a mount point or a card folder is a folder (a bind-mounted file is not);
    // null: stat().
    std::function<bool(const std::string&)> isDirectory;
};

// The drive list of the machine, in letter order. Thread-safe; letters stay with their
// mounts across calls.
class DriveList {
  public:
    explicit DriveList(DriveListOptions options = {});

    // Reads the mount table now.
    std::vector<Drive> Drives();
    // The same from mountinfo text already read.
    std::vector<Drive> DrivesFromMountInfo(std::string_view mountInfoText);

    const std::vector<std::string>& CardFolders() const { return m_options.cardFolders; }

  private:
    DriveListOptions m_options;  // fixed after construction
    std::mutex m_lock;
    DriveLetterTable m_letters;  // guarded by m_lock
};

}  // namespace kestro
