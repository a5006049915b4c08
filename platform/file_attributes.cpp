/*
 * Builds an attribute word and a size for a path. GetFileAttributesEx asks stat() first, then
 * FatAttributes; when that gives the byte stored on a vfat mount it is used as it is, otherwise
 * AttributesFromMode derives the word from the mode bits, the name and the mount's read-only flag.
 * Nothing is kept between calls.
 */
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string_view>

namespace kestro {
namespace {

constexpr long kMsdosSuperMagic = 0x4d44;

// Trailing slashes go first: "/media/.card/" gives ".card". For "/" the one slash stays and the
// result is empty, which is why the hidden test in AttributesFromMode checks for that before it
// calls front().
std::string_view LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The FAT attribute byte of an entry on a vfat mount.
std::optional<uint32_t> FatAttributes(const std::string& path) {
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) != 0 || fs.f_type != kMsdosSuperMagic) {
        return std::nullopt;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    uint32_t attributes = 0;
    const int result = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes);
    close(fd);
    if (result != 0) {
        return std::nullopt;
    }
    return attributes;
}

}  // namespace

// A folder "/x/.trash" with mode 0555 gives 0x10 | 0x02 | 0x01 = 0x13.
uint32_t AttributesFromMode(const std::string& path, uint32_t mode, bool readOnlyMount) {
    uint32_t word = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
    const std::string_view name = LastComponent(path);
    if (!name.empty() && name.front() == '.' && name != "." && name != "..") {
        word |= kAttrHidden;
    }
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || readOnlyMount) {
        word |= kAttrReadOnly;
    }
    return word;
}

std::optional<FileAttributeData> GetFileAttributesEx(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    FileAttributeData data;
    data.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    if (const std::optional<uint32_t> fat = FatAttributes(path)) {
        data.attributes = *fat;
        return data;
    }
    struct statvfs vfs {};
    // A failing statvfs() counts as a writable mount, so the mode bits alone decide then.
    const bool readOnlyMount = statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
    data.attributes = AttributesFromMode(path, st.st_mode, readOnlyMount);
    return data;
}

}  // namespace kestro
