// The texts the backup shows: the notice after a failed copy and the progress box's title.
// Korean with the Korean interface, English otherwise. UTF-8.
#pragma once

#include <string>

#include "archive/backup_copy.h"

namespace kestro {

// The notice for a copy that did not succeed: what went wrong, in the user's words. Empty
// for a successful or cancelled copy (nothing to report).
std::string BackupFailureNotice(const CopyResult& result, bool korean);

// The first line of the progress box, above the recording's name.
std::string BackupProgressTitle(bool korean);

}  // namespace kestro
