// The backup copy of one recording from the card to a folder on the PC.
//
// The copy is written to a temporary file beside the destination and renamed over the
// destination only once it is complete and flushed to the disk, so a copy that fails or is
// cancelled never damages an existing file of the destination's name and leaves no partial
// file behind. Failures come back as a status with the system's error number; nothing is
// thrown. The copy runs on any thread; it keeps no shared state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace kestro {

enum class CopyStatus : int {
    Ok = 0,
    Cancelled,            // the stop token was requested: nothing was written
    NoSource,             // the recording has no file on the card (empty source path)
    SourceMissing,        // the source file does not exist
    SourceUnreadable,     // the source cannot be opened or read, or is not a file
    TargetFolderMissing,  // the target folder does not exist
    TargetNotWritable,    // no permission, or a read-only file system
    DiskFull,             // no space left (or over the quota) on the target's disk
    PathTooLong,          // the destination's path or name is too long for the system
    WriteFailed,          // any other failure while writing, flushing or renaming
};

struct CopyResult {
    CopyStatus status = CopyStatus::Ok;
    int systemError = 0;  // errno of the failing call; 0 when none
    uint64_t copiedBytes = 0;
    uint64_t totalBytes = 0;  // the source's size when it was opened
};

// Progress of a running copy, from the copying thread: bytes written so far and the total.
// Called when the copied share has grown by at least a thousandth, and once at the end.
using CopyProgress = std::function<void(uint64_t copiedBytes, uint64_t totalBytes)>;

// The calls that write the copy, so tests can make the disk fail. Each returns what the
// system call returns and sets errno.
struct CopyFileOps {
    std::function<ssize_t(int fd, const void* data, size_t sizeBytes)> write;
    std::function<int(int fd)> fsync;
};
CopyFileOps SystemCopyFileOps();

// Bytes read and written per step.
inline constexpr size_t kCopyChunkBytes = 1u << 20;

// Copies `sourcePath` to `destinationPath`, replacing an existing destination only on
// success. `stop` cancels between chunks. The destination's folder must exist; the copy's
// temporary file is a hidden file in that folder, removed on every failure.
CopyResult CopyRecordingFile(const std::string& sourcePath, const std::string& destinationPath,
                             std::stop_token stop = {}, const CopyProgress& progress = {},
                             const CopyFileOps& ops = SystemCopyFileOps());

// The temporary files of a copy to `destinationPath` start with this (tests look for
// leftovers with it).
std::string CopyTemporaryPrefix(const std::string& destinationPath);

}  // namespace kestro
