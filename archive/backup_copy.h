// The backup copy of one recording from the card to a folder on the PC.
//
// The copy is an AtomicFile (platform/atomic_file.h): an unnamed file in the destination's
// folder (a hidden temporary where the file system has no unnamed files), given the
// destination's name only once it is complete and flushed to the disk. So a copy that fails,
// is cancelled or killed leaves no partial file behind, and an existing file of the
// destination's name is replaced only when asked, and then only by a complete copy. The
// destination is never the recording itself. Failures come back as a status with the
// system's error number; nothing is thrown. The copy runs on any thread; it keeps no shared
// state.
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
    TargetExists,         // a file of the destination's name exists; replacing was not asked
    TargetIsSource,       // the destination is the recording itself (or a link to it)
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

// What becomes of a file of the destination's name.
enum class ExistingFile {
    Keep,     // it stays: the copy ends with TargetExists (also when it appears meanwhile)
    Replace,  // the complete copy takes its place (the user agreed)
};

// Copies `sourcePath` to `destinationPath`. `stop` cancels between chunks. The destination's
// folder must exist.
CopyResult CopyRecordingFile(const std::string& sourcePath, const std::string& destinationPath,
                             ExistingFile existing, std::stop_token stop = {},
                             const CopyProgress& progress = {},
                             const CopyFileOps& ops = SystemCopyFileOps());

}  // namespace kestro
