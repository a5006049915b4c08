/*
 * Runs the copy on the calling thread and turns its byte counts into the share that the progress
 * meter expects.
 */
#include "archive/backup_job.h"

#include <utility>

namespace kestro {

CopyResult RunBackup(const BackupRequest& request, std::stop_token stop,
                     const JobProgress& progress, const CopyFileOps& ops) {
    ProgressMeter meter(progress);
    const CopyResult result = CopyRecordingFile(
        request.sourcePath, request.destinationPath, request.existing, std::move(stop),
        [&](uint64_t copiedBytes, uint64_t totalBytes) {
            // Below 1 until the copy has its name (Done).
            if (totalBytes > 0) {
                meter.Report(static_cast<double>(copiedBytes) / static_cast<double>(totalBytes));
            }
        },
        ops);
    // Failed and cancelled copies never reach Done. An empty recording reports no share before it,
    // as there is nothing to divide by.
    if (result.status == CopyStatus::Ok) {
        meter.Done();
    }
    return result;
}

}  // namespace kestro
