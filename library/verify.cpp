/*
 * Sorts the index's recordings into intact, mismatched and missing in one pass, hashing one file
 * after another; a stop request ends the pass early with the counts and lists gathered so far.
 */
#include "library/verify.h"

#include <cerrno>

#include "library/library_files.h"

namespace kestro {

VerifyResult VerifyLibrary(const std::string& libraryFolder, LibraryIndex& index,
                           std::stop_token stop, const JobProgress& progress) {
    VerifyResult result;
    const std::vector<LibraryRecording> rows = index.AllRecordings();
    int64_t totalBytes = 0;
    for (const LibraryRecording& r : rows) {
        totalBytes += r.sizeBytes;
    }
    const JobProgress quiet = [](double, double) {};
    ProgressMeter meter(progress ? progress : quiet);
    int64_t doneBytes = 0;
    for (const LibraryRecording& r : rows) {
        if (stop.stop_requested()) {
            result.cancelled = true;
            return result;
        }
        if (r.state == RecordingState::Missing) {
            result.missing.push_back(r.relativePath);
            // The total includes missing rows too, so their size must be added here or the share
            // would end below 1.
            doneBytes += r.sizeBytes;
            continue;
        }
        const FileHash hash =
            HashFileFromDisk(libraryFolder + "/" + r.relativePath, stop, [&](int64_t bytes) {
                // With sizes 100 and 300, 150 bytes into the second file gives (100 + 150) / 400 =
                // 0.625; a zero total would divide by zero.
                if (totalBytes > 0) {
                    meter.Report(static_cast<double>(doneBytes + bytes) /
                                 static_cast<double>(totalBytes));
                }
            });
        doneBytes += r.sizeBytes;
        // Tested before the other errors, or a file interrupted by the stop would be listed as
        // mismatched.
        if (hash.error == ECANCELED) {
            result.cancelled = true;
            return result;
        }
        // ENOTDIR means that a folder in the path is now a plain file, so the recording counts as
        // gone.
        if (hash.error == ENOENT || hash.error == ENOTDIR) {
            result.missing.push_back(r.relativePath);
        } else if (hash.error != 0 || hash.sha256 != r.sha256) {
            result.mismatched.push_back(r.relativePath);
        } else {
            ++result.ok;
        }
    }
    meter.Done();
    return result;
}

}  // namespace kestro
