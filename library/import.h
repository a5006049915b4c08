// Import: copies the camera's recordings from a card (or any folder of recordings) into the
// library folder, each checked, each content stored once.
//
// For each recording file found below the source (library_files.h, FindRecordingFiles):
//   1. A file already imported from this card (its name, size and the SHA-256 of its first
//      MiB match) is skipped at once: no full read.
//   2. It is copied into an unnamed file of its day folder ("YYYY/MM/DD" of the date in its
//      name, else of its modification time), its SHA-256 computed in the same pass; the copy
//      is flushed to the disk (fsync), its pages dropped from memory and read back from the
//      disk, and its hash compared with the source's.
//   3. The content hash is claimed in the index (library_index.h): a content the library
//      holds already, under any name, is not stored again (the unnamed copy goes, counted as
//      skipped).
//   4. The copy is given its name, never replacing a file: a name taken by another file
//      gets a free one ("NAME_2.CDR", ...).
//   5. Its length, channels, codec and GPS area are read from the copy, the row is marked
//      imported, and the day's SHA256SUMS is rewritten.
// A file that fails (read, write, a copy that reads back different) is reported with its
// error number and the others go on. The source is only read: opened read-only (without
// changing its access time where allowed), never written, touched or renamed. A kill at any
// moment leaves no named file of a content not verified, and the next import completes the
// rest (a dead importer's claims are taken over).
//
// Threads: ImportRecordings runs on the caller's thread (a BackgroundJob's work) with an
// index of its own; ImportJob runs it as that job.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "platform/background_job.h"

namespace kestro {

struct ImportRequest {
    std::string sourceFolder;   // the card's root, or any folder of recordings
    std::string libraryFolder;  // created when absent
    std::string cardId;         // the card's file system UUID, or its folder for a folder
    std::string cardLabel;
};

// How far an import is. Files and bytes of the whole run (skipped files count as done).
struct ImportProgress {
    int filesDone = 0;
    int filesTotal = 0;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
    double bytesPerSecond = 0;
    double secondsLeft = -1;  // negative while unknown
    std::string currentName;  // the file being copied
};
using ImportProgressSink = std::function<void(const ImportProgress&)>;

enum class ImportOutcome { Imported, Skipped, Failed };
enum class SkipReason {
    None,
    KnownFromCard,  // imported from this card before (name, size, first MiB)
    SameContent,    // the library holds this content already (under any name)
    BeingImported,  // another import stores this content right now
};
// Where a failed file stopped.
enum class ImportFailure {
    None,
    ReadSource,     // the card's file could not be opened or read (`error`)
    SourceChanged,  // the card's file changed size while it was copied
    WriteCopy,      // the copy could not be created, written, flushed or named (`error`)
    Verify,         // the copy read back from the disk differs from the card's file
    Index,          // the library's index could not be written
};
// "read", "changed", "write", "verify", "index" (the command line's words).
const char* ImportFailureName(ImportFailure failure);

struct ImportFileResult {
    std::string sourcePath;
    ImportOutcome outcome = ImportOutcome::Failed;
    SkipReason skip = SkipReason::None;
    ImportFailure failure = ImportFailure::None;
    int error = 0;             // errno of a ReadSource or WriteCopy failure
    std::string relativePath;  // in the library: imported, or the stored same content
};

struct ImportResult {
    std::vector<ImportFileResult> files;
    int imported = 0;
    int skipped = 0;
    int failed = 0;
    bool cancelled = false;  // stopped before every file was looked at
    // The import could not start: the library folder or its index cannot be opened
    // (errno, or EIO for the index). Then no file was looked at.
    int setupError = 0;
    std::string setupMessage;
    // Files whose whole content was read and hashed (not those skipped at once).
    int fullHashes = 0;
};

// Test seams: a read of the source (returns what read(2) would, errno set on -1).
struct ImportSeams {
    std::function<ssize_t(int fd, void* buffer, size_t size, const std::string& path)> readSource;
};

// Imports `request` with `index` (this thread's connection). `progress` gets reports on this
// thread (at most a few a second, and one at each file's end).
ImportResult ImportRecordings(const ImportRequest& request, LibraryIndex& index,
                              std::stop_token stop = {}, const ImportProgressSink& progress = {},
                              const ImportSeams& seams = {});

// A claim younger than this is taken for a live importer's (when its process cannot be
// looked at: another machine). A claim is made once a copy has read back as the card's file
// and lasts until the copy is named and marked: seconds, well below this.
inline constexpr int64_t kClaimStaleSec = 600;

// The import as the window runs it: a background job with its own index connection, the
// share done and the time left through the job's progress, the details through `details`,
// the result through `finished` (both on the job's thread: the owner turns them into queued
// calls).
class ImportJob {
  public:
    ImportJob() = default;
    // Cancels and joins a running import.
    ~ImportJob() = default;
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // False while an import runs.
    bool Start(ImportRequest request, LibraryIndexFactory openIndex, JobProgress progress,
               ImportProgressSink details, std::function<void(ImportResult)> finished);
    void Cancel() { m_job.Cancel(); }
    bool Running() const { return m_job.Running(); }
    void Join() { m_job.Join(); }

  private:
    BackgroundJob m_job;  // owner's thread only
};

}  // namespace kestro
