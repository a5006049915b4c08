// Verify: reads every file the library's index lists back from the disk and compares its
// SHA-256 with the one taken when it was stored. Any thread (a BackgroundJob's work) with an
// index connection of its own; reads only.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "platform/background_job.h"

namespace kestro {

struct VerifyResult {
    int ok = 0;                           // files that read back as stored
    std::vector<std::string> mismatched;  // relative paths that read back different, or not at all
    std::vector<std::string> missing;     // relative paths whose file is gone
    bool cancelled = false;
    bool clean() const { return mismatched.empty() && missing.empty() && !cancelled; }
};

// `progress` gets the share of bytes read and the time left.
VerifyResult VerifyLibrary(const std::string& libraryFolder, LibraryIndex& index,
                           std::stop_token stop = {}, const JobProgress& progress = {});

}  // namespace kestro
