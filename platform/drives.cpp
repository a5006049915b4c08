/*
 * Turns the kernel's mount table and a list of card folders into drives with letters. Drives reads
 * the text; DrivesFromMountInfo parses it, drops pseudo file systems and repeated mounts, types
 * the rest as fixed, removable or remote, adds the card folders and then has letters assigned. The
 * letter table is carried from call to call, so a drive that stays keeps its letter, while the
 * drives themselves are worked out afresh. MountHolding answers a separate question from the same
 * parsed entries: which mount a path lies on.
 */
#include "platform/drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Memory, kernel and image file systems: never a drive.
const std::set<std::string, std::less<>> kPseudoFileSystems = {
    "autofs",     "binfmt_misc",   "bpf",       "cgroup",   "cgroup2",         "configfs",
    "debugfs",    "devpts",        "devtmpfs",  "efivarfs", "fusectl",         "hugetlbfs",
    "mqueue",     "nsfs",          "overlay",   "proc",     "pstore",          "ramfs",
    "rpc_pipefs", "securityfs",    "selinuxfs", "squashfs", "sysfs",           "tmpfs",
    "tracefs",    "nfsd",          "none",      "aufs",     "fuse.gvfsd-fuse", "fuse.portal",
    "fuse.lxcfs", "fuse.snapfuse",
};

// Network shares: drives, but never cards.
const std::set<std::string, std::less<>> kRemoteFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs", "fuse.sshfs", "afs",
};

// Disk file systems, also when the source does not name a block device (fuse, zfs).
const std::set<std::string, std::less<>> kDiskFileSystems = {
    "ext2",  "ext3",    "ext4",  "xfs",      "btrfs",   "vfat", "msdos",
    "exfat", "ntfs",    "ntfs3", "fuseblk",  "iso9660", "udf",  "f2fs",
    "hfs",   "hfsplus", "jfs",   "reiserfs", "nilfs2",  "zfs",  "bcachefs",
};

// The whole text must be a number in range: "12a", an empty text and an overflow all fail. After a
// failure `value` may still have been overwritten.
bool ParseInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseDeviceNumbers(std::string_view text, unsigned& major, unsigned& minor) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view a = text.substr(0, colon);
    const std::string_view b = text.substr(colon + 1);
    const auto ra = std::from_chars(a.data(), a.data() + a.size(), major);
    const auto rb = std::from_chars(b.data(), b.data() + b.size(), minor);
    return ra.ec == std::errc() && ra.ptr == a.data() + a.size() && rb.ec == std::errc() &&
           rb.ptr == b.data() + b.size();
}

// Runs of spaces count as one separator, so no field is empty. The views point into `line` and are
// valid only as long as its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        // For the last field find gives npos, which min cuts to the line's length.
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

// A missing, unreadable or empty file counts as not set.
bool ReadFlagFile(const fs::path& path) {
    std::ifstream in(path);
    char c = 0;
    return in.get(c) && c == '1';
}

bool StatIsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RootText(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}

std::string DeviceText(const MountEntry& mount) {
    return std::to_string(mount.major) + ":" + std::to_string(mount.minor);
}

// Works on the text alone, without resolving links: "/mnt/a/../card/" becomes "/mnt/card". The
// trailing slash has to go because the result is later compared with mount points for equality.
std::string NormalisedFolder(const std::string& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) {
        absolute = folder;
    }
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Undoes the table's octal escapes: "\040" is 0 * 64 + 4 * 8 + 0 = 32, a space. What is no full
// escape, or is above 255 such as "\400", is copied unchanged.
std::string UnescapeMountField(std::string_view field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // The last line may lack a newline. npos + 1 would wrap to 0 and yield the same text
        // again, so the loop would never end.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

        const std::vector<std::string_view> f = SplitFields(line);
        // id parent major:minor root mount-point options [optional...] - type source [super]
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // The optional fields may be missing altogether, so the dash stands at index 6 at the
        // earliest; type and source must follow it. Lines that don't fit are skipped and the
        // others still count.
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 ||
            std::distance(dash, f.end()) < 3) {
            continue;
        }
        MountEntry m;
        if (!ParseInt(f[0], m.mountId) || !ParseInt(f[1], m.parentId) ||
            !ParseDeviceNumbers(f[2], m.major, m.minor)) {
            continue;
        }
        m.root = UnescapeMountField(f[3]);
        m.mountPoint = UnescapeMountField(f[4]);
        m.fsType = UnescapeMountField(*(dash + 1));
        m.source = UnescapeMountField(*(dash + 2));
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::optional<MountEntry> MountHolding(const std::vector<MountEntry>& mounts,
                                       std::string_view canonicalPath, unsigned major,
                                       unsigned minor) {
    // The character after the prefix must be a slash, or "/media/card" would also hold
    // "/media/card2/x". A path shorter than the mount point fails the comparison first, so the
    // index stays in range.
    const auto holds = [&](const MountEntry& m) {
        const std::string_view point = m.mountPoint;
        if (point == "/") {
            return !canonicalPath.empty() && canonicalPath.front() == '/';
        }
        return canonicalPath.substr(0, point.size()) == point &&
               (canonicalPath.size() == point.size() || canonicalPath[point.size()] == '/');
    };
    // The device number decides only if some mount holding the path carries it. When none does,
    // the path alone chooses, rather than finding nothing.
    bool deviceSeen = false;
    for (const MountEntry& m : mounts) {
        deviceSeen = deviceSeen || (holds(m) && m.major == major && m.minor == minor);
    }
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        if (!holds(m) || (deviceSeen && (m.major != major || m.minor != minor))) {
            continue;
        }
        // The longest mount point wins. On equal length the later entry does, since a later mount
        // on the same folder covers the earlier one.
        if (best == nullptr || m.mountPoint.size() >= best->mountPoint.size()) {
            best = &m;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

// The order matters: "fuseblk" and "fuse.sshfs" are caught by the first two sets, before the
// "fuse." prefix would skip the latter. A type in none of the sets is judged by its source.
MountKind ClassifyMount(const MountEntry& mount) {
    if (kDiskFileSystems.count(mount.fsType) != 0) {
        return MountKind::Volume;
    }
    if (kRemoteFileSystems.count(mount.fsType) != 0) {
        return MountKind::Remote;
    }
    if (kPseudoFileSystems.count(mount.fsType) != 0 || mount.fsType.rfind("fuse.", 0) == 0) {
        return MountKind::Skip;
    }
    return mount.source.rfind("/dev/", 0) == 0 ? MountKind::Volume : MountKind::Skip;
}

// "/media/user/CARD" qualifies; "/media/CARD" and "/media/user/" do not, as nothing follows the
// user's folder.
bool IsBelowUserMediaFolder(std::string_view mountPoint) {
    for (const std::string_view base :
         {std::string_view("/media/"), std::string_view("/run/media/")}) {
        if (mountPoint.substr(0, base.size()) != base) {
            continue;
        }
        const std::string_view rest = mountPoint.substr(base.size());
        const size_t slash = rest.find('/');
        // A user folder, then at least one more name below it.
        if (slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size()) {
            return true;
        }
    }
    return false;
}

bool IsRemovableDevice(const MountEntry& mount, const std::string& sysRoot) {
    fs::path device;
    if (mount.major != 0) {
        device = fs::path(sysRoot) / "dev" / "block" / DeviceText(mount);
    } else if (mount.source.rfind("/dev/", 0) == 0) {
        // fuse mounts carry an anonymous device number: go by the device's name.
        device = fs::path(sysRoot) / "class" / "block" / fs::path(mount.source).filename();
    } else {
        return false;
    }
    std::error_code ec;
    // The sysfs entry is a link. Only its resolved path has the disk's folder as the parent of a
    // partition's, which the last step relies on.
    const fs::path resolved = fs::canonical(device, ec);
    if (ec) {
        return false;
    }
    if (ReadFlagFile(resolved / "removable")) {
        return true;
    }
    // A partition: the flag belongs to its disk, the folder above.
    return fs::exists(resolved / "partition", ec) &&
           ReadFlagFile(resolved.parent_path() / "removable");
}

// Returns one letter per key, in the order of the keys, or 0 once D to Z are used up. If A and B
// held D and E and the keys are now B and C, B keeps E and C gets the freed D.
std::vector<char> DriveLetterTable::Assign(const std::vector<std::string>& keys) {
    std::map<std::string, char> kept;
    std::set<char> used;
    // All kept letters are collected before a new one is given out; otherwise a new key early in
    // the list could take the letter of a known key after it.
    for (const std::string& key : keys) {
        const auto it = m_assigned.find(key);
        if (it != m_assigned.end()) {
            kept[key] = it->second;
            used.insert(it->second);
        }
    }
    std::vector<char> letters;
    letters.reserve(keys.size());
    for (const std::string& key : keys) {
        auto it = kept.find(key);
        if (it == kept.end()) {
            char free = 0;
            for (char c = 'D'; c <= 'Z'; ++c) {
                if (used.count(c) == 0) {
                    free = c;
                    break;
                }
            }
            if (free != 0) {
                used.insert(free);
                it = kept.emplace(key, free).first;
            }
        }
        letters.push_back(it == kept.end() ? 0 : it->second);
    }
    // Keys not in this call are forgotten here, which is what frees their letters for the next
    // one.
    m_assigned = std::move(kept);
    return letters;
}

DriveList::DriveList(DriveListOptions options) : m_options(std::move(options)) {
    for (std::string& folder : m_options.cardFolders) {
        folder = NormalisedFolder(folder);
    }
    if (!m_options.isDirectory) {
        m_options.isDirectory = StatIsDirectory;
    }
}

// If the table can't be opened the text stays empty, and the result is drive C plus the card
// folders that exist.
std::vector<Drive> DriveList::Drives() {
    std::ifstream in(m_options.mountInfoPath);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    return DrivesFromMountInfo(text.str());
}

std::vector<Drive> DriveList::DrivesFromMountInfo(std::string_view mountInfoText) {
    struct Candidate {
        std::string key;
        std::string mountPoint;
        DriveType type = DriveType::Fixed;
    };
    const std::vector<MountEntry> mounts = ParseMountInfo(mountInfoText);

    // Devices mounted whole: a mount of one of their folders is a bind mount, not a volume.
    std::set<std::string> mountedWhole;
    // Needs a pass of its own, because the mount of a folder may be listed before the mount of its
    // whole device.
    for (const MountEntry& m : mounts) {
        if (m.root == "/" && ClassifyMount(m) != MountKind::Skip) {
            mountedWhole.insert(DeviceText(m));
        }
    }

    std::vector<Candidate> candidates;
    std::set<std::pair<std::string, std::string>> seen;  // device and mounted part
    for (const MountEntry& m : mounts) {
        if (m.mountPoint == "/") {
            // Recorded so that the same volume, mounted again further down the table, does not
            // become a second drive beside C.
            seen.insert({DeviceText(m), m.root});
            continue;
        }
        const MountKind kind = ClassifyMount(m);
        if (kind == MountKind::Skip || !m_options.isDirectory(m.mountPoint)) {
            continue;
        }
        const std::string device = DeviceText(m);
        // A device of which only parts are mounted is not in the set, so each different part can
        // become a drive.
        if (m.root != "/" && mountedWhole.count(device) != 0) {
            continue;
        }
        if (!seen.insert({device, m.root}).second) {
            continue;  // the same volume mounted a second time
        }
        Candidate c;
        // The mount's id is part of the key, so a volume mounted anew under another id counts as a
        // new drive and takes the lowest free letter.
        c.key = "mount " + std::to_string(m.mountId) + " " + device + " " + m.mountPoint;
        c.mountPoint = m.mountPoint;
        // Tested first, so a network share mounted below a user's media folder stays remote.
        if (kind == MountKind::Remote) {
            c.type = DriveType::Remote;
        } else if (IsRemovableDevice(m, m_options.sysRoot) ||
                   IsBelowUserMediaFolder(m.mountPoint)) {
            c.type = DriveType::Removable;
        }
        candidates.push_back(std::move(c));
    }
    for (const std::string& folder : m_options.cardFolders) {
        // Plain equality is enough because the constructor normalised the folders. A folder given
        // twice finds its own first entry here and is not added again.
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.mountPoint == folder; });
        if (same != candidates.end()) {
            same->type = DriveType::Removable;  // a mounted volume given as a card
            continue;
        }
        if (folder == "/") {
            continue;  // drive C stays fixed
        }
        if (!m_options.isDirectory(folder)) {
            continue;  // taken away (deleted, or its volume unmounted): no longer a drive
        }
        candidates.push_back({"card " + folder, folder, DriveType::Removable});
    }

    std::vector<std::string> keys;
    keys.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        keys.push_back(c.key);
    }
    std::vector<char> letters;
    {
        // The lock covers the letter table alone; reading the mounts and looking at folders is
        // done before it is taken.
        std::lock_guard lock(m_lock);
        letters = m_letters.Assign(keys);
    }

    std::vector<Drive> drives;
    drives.push_back({'C', "/", DriveType::Fixed});
    for (size_t i = 0; i < candidates.size(); ++i) {
        // With no letter left, a candidate is dropped from the result.
        if (letters[i] != 0) {
            drives.push_back({letters[i], RootText(candidates[i].mountPoint), candidates[i].type});
        }
    }
    // Kept letters need not follow the order of the mounts, hence the sort. C stays first, as
    // assigned letters begin at D.
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

}  // namespace kestro
