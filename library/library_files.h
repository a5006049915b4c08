// The files of a library folder and of a card: where the library lives, which files are the
// camera's recordings, their hashes read from the disk, what a recording holds (length,
// channels, codec, the area of its GPS fixes) and the per-day checksum lists.
//
// Layout of a library folder:
//   library.sqlite (and its -wal, -shm)   the index (sqlite_library_index.h)
//   YYYY/MM/DD/NAME                        the recordings, by the date in their names
//   YYYY/MM/DD/SHA256SUMS                  "HASH  NAME" per recording of the day, the format
//                                          of "sha256sum -c"
// Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_index.h"

namespace kestro {

inline constexpr const char* kDayManifestName = "SHA256SUMS";

// ~/Videos/Kestro: the user's videos folder (XDG), then "Kestro".
std::string DefaultLibraryFolder();

// A camera recording's file name: not hidden, ending in .CDR, .PDR or .AVI (any case), the
// extensions the recording reader opens.
bool IsRecordingFileName(std::string_view name);

// One recording found in a folder tree.
struct FoundRecording {
    std::string path;          // full path
    std::string relativePath;  // below the folder searched
    std::string name;
    int64_t sizeBytes = 0;
    int64_t modifiedUnixSec = 0;
};
// The recording files below `folder`, recursively (hidden folders and links left out),
// ordered by name then path (the camera's order). Reads folders only: nothing is opened,
// written or touched.
std::vector<FoundRecording> FindRecordingFiles(const std::string& folder,
                                               std::stop_token stop = {});

// The kind of a recording: the card folder it lies in (EVENT, DRIVE or NORMAL, PARK, at any
// depth of `relativePath`), else the type letter of its name (E, I, P, T), else driving.
LibraryKind KindOfRecording(std::string_view relativePath);
// The civil start of a recording: the date and time of its name, else its modification
// time in the local time zone.
int64_t StartSecOfRecording(std::string_view name, int64_t modifiedUnixSec);

// Lower-case hex of bytes.
std::string HexOf(const unsigned char* bytes, size_t count);

// A whole file's SHA-256 as the disk holds it: the page cache of the file is dropped first
// (POSIX_FADV_DONTNEED), so a file written earlier is read from the disk, not from memory.
struct FileHash {
    int error = 0;  // errno of the failure; 0 done (ECANCELED when stopped)
    std::string sha256;
    int64_t bytes = 0;
};
// `onBytes` gets the bytes read so far, after each block.
FileHash HashFileFromDisk(const std::string& path, std::stop_token stop = {},
                          const std::function<void(int64_t)>& onBytes = {});
// The same on an open file (read with pread from offset 0; the offset is not moved).
FileHash HashOpenFileFromDisk(int fd, std::stop_token stop = {},
                              const std::function<void(int64_t)>& onBytes = {});

// How much of a file's start the fast skip of an import hashes (LibraryRecording::headSha256).
inline constexpr size_t kHeadHashBytes = size_t{1} << 20;

// What the library keeps of a recording's content: its length, channels and codec (the
// header), the area of its valid GPS fixes and the first fix (the place of an event).
struct RecordingFacts {
    int lengthSec = 0;
    int channels = 0;
    std::string codec;
    std::optional<GeoBox> box;
    std::optional<double> firstLat;
    std::optional<double> firstLon;
};
RecordingFacts ReadRecordingFacts(const std::string& path, std::stop_token stop = {});
// Reads the facts of the file at `path` into `rec` (its end from its start and length).
void FillRecordingFacts(LibraryRecording& rec, const std::string& path);

// Rewrites "<library>/<dayFolder>/SHA256SUMS" from the index's imported recordings of that
// folder, atomically (never seen half-written). No recording left: the list is removed.
// 0 or errno.
int WriteDayManifest(const std::string& libraryFolder, const std::string& dayFolder,
                     LibraryIndex& index);

// The day folder ("YYYY/MM/DD") of a relative path, empty when it has none.
std::string DayFolderOfPath(std::string_view relativePath);

}  // namespace kestro
