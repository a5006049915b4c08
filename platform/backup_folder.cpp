/*
 * Puts the backup folder under the home directory; mkpath creates missing parent folders too.
 */
#include "platform/backup_folder.h"

#include <QDir>

namespace kestro {

QString BackupFolderPath() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Blackbox"));
}

bool CreateBackupFolder() {
    return QDir().mkpath(BackupFolderPath());
}

}  // namespace kestro
