#include "platform/volume_id.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/drives.h"

namespace kestro {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
struct ProbeFreer {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};
struct TextFreer {
    void operator()(char* text) const { ::free(text); }
};

bool IsBlockDevice(const std::string& node, dev_t device) {
    struct stat st {};
    return ::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device;
}

std::optional<MountEntry> MountOf(const std::string& path, dev_t device) {
    std::unique_ptr<char, TextFreer> canonical(::realpath(path.c_str(), nullptr));
    std::ifstream in("/proc/self/mountinfo");
    if (canonical == nullptr || !in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return MountHolding(ParseMountInfo(text), canonical.get(), major(device), minor(device));
}

// The block device of the file system that `st_dev` names, and a node of it when one is known
// already. A real device has a major number other than 0; an anonymous one (btrfs) stands for
// the device its mount names; tmpfs, network shares and fuse have none.
std::optional<dev_t> BlockDeviceOf(const std::string& path, dev_t fileDevice, std::string& node) {
    const std::optional<MountEntry> mount = MountOf(path, fileDevice);
    if (major(fileDevice) != 0) {
        if (mount && IsBlockDevice(mount->source, fileDevice)) {
            node = mount->source;
        }
        return fileDevice;
    }
    struct stat st {};
    if (mount && ::stat(mount->source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        node = mount->source;
        return st.st_rdev;
    }
    return std::nullopt;
}

// The name of the link in `folder` that leads to `device`.
std::optional<std::string> UuidLinkTo(const std::string& folder, dev_t device) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (dir == nullptr) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!name.empty() && name[0] != '.' && IsBlockDevice(folder + "/" + name, device)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ProbedUuid(const std::string& node) {
    std::unique_ptr<blkid_struct_probe, ProbeFreer> probe(
        blkid_new_probe_from_filename(node.c_str()));
    if (probe == nullptr) {
        return std::nullopt;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    // 0: exactly one file system found (1: none, -2: signatures that contradict each other).
    if (blkid_do_safeprobe(probe.get()) != 0) {
        return std::nullopt;
    }
    const char* uuid = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "UUID", &uuid, nullptr) != 0 || uuid == nullptr ||
        uuid[0] == '\0') {
        return std::nullopt;
    }
    return std::string(uuid);
}

}  // namespace

std::optional<std::string> FileSystemUuidOf(const std::string& path,
                                            const std::string& byUuidFolder) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    std::string node;
    const std::optional<dev_t> device = BlockDeviceOf(path, st.st_dev, node);
    if (!device) {
        return std::nullopt;
    }
    if (std::optional<std::string> linked = UuidLinkTo(byUuidFolder, *device)) {
        return linked;
    }
    if (node.empty()) {
        std::unique_ptr<char, TextFreer> found(blkid_devno_to_devname(*device));
        if (found == nullptr) {
            return std::nullopt;
        }
        node = found.get();
    }
    return ProbedUuid(node);
}

std::string CardIdOf(const std::string& folder, const std::string& byUuidFolder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::canonical(folder, error);
    if (error) {
        return {};
    }
    struct stat self {};
    struct stat parent {};
    if (::stat(absolute.c_str(), &self) != 0 ||
        ::stat(absolute.parent_path().c_str(), &parent) != 0) {
        return {};
    }
    // The root of a mount: its parent is on another device, or it is "/" itself.
    const bool mountRoot = self.st_dev != parent.st_dev || absolute == absolute.parent_path();
    if (mountRoot) {
        if (std::optional<std::string> uuid = FileSystemUuidOf(absolute.string(), byUuidFolder)) {
            return *uuid;
        }
    }
    return absolute.string();
}

}  // namespace kestro
