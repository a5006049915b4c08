// The texts the backup shows, through Qt's translation: the notices after a copy and the
// progress box's title. The copy itself reports only a status (CopyResult).
#pragma once

#include <QCoreApplication>
#include <QString>

#include "archive/backup_copy.h"

namespace kestro {

class BackupTexts {
    Q_DECLARE_TR_FUNCTIONS(BackupTexts)

  public:
    // The notice for a copy that did not succeed: what went wrong, in the user's words.
    // Empty for a successful or cancelled copy (nothing to report).
    static QString FailureNotice(const CopyResult& result);
    // What the user is told when a copy ends: the failure, or "Backup cancelled"; empty for a
    // success.
    static QString EndNotice(const CopyResult& result);
    // The Backup command while a copy runs.
    static QString AlreadyRunning();

    // The first line of the progress box, above the recording's name.
    static QString ProgressTitle();

  private:
    static QString Reason(CopyStatus status);
};

}  // namespace kestro
