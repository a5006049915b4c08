// The attribute word of a file or folder, as the card test and the catalogue read it.
//
// A directory has 0x10, anything else 0x20 (archive). A name beginning with "." adds
// hidden (0x2); an entry nobody may write (no write permission bit, or a read-only mount)
// adds read-only (0x1). On FAT (vfat) mounts the real attribute byte of the entry is read
// from the file system instead, so a folder can carry the archive flag there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestro {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

struct FileAttributeData {
    uint32_t attributes = 0;
    uint64_t size = 0;  // bytes; 0 for a directory
};

// Attributes and size of `path` (symbolic links are followed). Nothing when the entry is
// missing or cannot be examined.
std::optional<FileAttributeData> GetFileAttributesEx(const std::string& path);

// The lookup the card test and the catalogue use; tests hand in their own.
using FileAttributeSource = std::function<std::optional<FileAttributeData>(const std::string&)>;

// The attribute word from what stat() tells, without the FAT lookup.
uint32_t AttributesFromMode(const std::string& path, uint32_t mode, bool readOnlyMount);

}  // namespace kestro
