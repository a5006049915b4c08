// The backup of one recording as the work of a background job (platform/background_job.h):
// the owner runs RunBackup on a BackgroundJob, which hands its progress (share copied, time
// left) and its CopyResult over as values and is cancelled through its stop token.
#pragma once

#include <stop_token>
#include <string>

#include "archive/backup_copy.h"
#include "platform/background_job.h"

namespace kestro {

struct BackupRequest {
    std::string sourcePath;
    std::string destinationPath;
    // An existing file of the destination's name is replaced only when the user agreed.
    ExistingFile existing = ExistingFile::Keep;
};

// Copies the request's recording on the calling thread (the job's), with progress as the
// share of bytes copied and the time left, and 1 at the end of a success.
CopyResult RunBackup(const BackupRequest& request, std::stop_token stop,
                     const JobProgress& progress, const CopyFileOps& ops = SystemCopyFileOps());

}  // namespace kestro
