// Reconcile: brings the index in line with a library folder that was changed outside the
// program (files copied in, moved between folders, removed). Run on a worker
// (BackgroundJob) with an index connection of its own when a library is opened.
//
//   added    a recording file the index does not know: hashed and indexed where it lies
//   moved    a known content (its hash) at a new path: the row follows the file
//   missing  an indexed file that is nowhere in the folder: the row stays, marked missing
//            (never dropped silently: the user decides), and comes back when the file does
//   pending  claims of importers that died: completed when the named file is there and
//            holds the claimed content, dropped otherwise
// The day lists (SHA256SUMS) of the folders concerned are rewritten and the trips grouped
// anew. Files are only read: nothing in the folder is moved, renamed or removed.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "platform/background_job.h"

namespace kestro {

struct ReconcileResult {
    int added = 0;
    int moved = 0;
    int missing = 0;     // rows whose file is missing after the run (earlier ones included)
    int found = 0;       // missing before, at their path or elsewhere again
    int completed = 0;   // dead importers' files completed
    int duplicates = 0;  // files holding a content stored elsewhere in the library (left alone)
    std::vector<std::string> addedPaths;
    std::vector<std::string> movedPaths;  // the new paths
    std::vector<std::string> missingPaths;
    bool cancelled = false;
    bool indexFailed = false;  // a row could not be written (the index's LastError tells)
};

ReconcileResult ReconcileLibrary(const std::string& libraryFolder, LibraryIndex& index,
                                 std::stop_token stop = {}, const JobProgress& progress = {});

}  // namespace kestro
