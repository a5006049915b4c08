// The folder that receives backup copies and is created at start-up: $HOME/Blackbox.
#pragma once

#include <QString>

namespace kestro {

QString BackupFolderPath();

// Creates the folder when it is missing. An existing folder, or one that cannot be made,
// is not an error: the result is only informative.
bool CreateBackupFolder();

}  // namespace kestro
