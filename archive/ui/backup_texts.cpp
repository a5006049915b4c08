/*
 * Turns a copy's status into translated text for the user. EndNotice covers each way a copy can
 * end and leaves failures to FailureNotice, which builds its text around the sentence from Reason.
 */
#include "archive/ui/backup_texts.h"

#include <system_error>

namespace kestro {

QString BackupTexts::Reason(CopyStatus status) {
    switch (status) {
        case CopyStatus::NoSource:
            return tr("No file of this recording on the card.");
        case CopyStatus::SourceMissing:
            return tr("The recording is no longer on the card.");
        case CopyStatus::SourceUnreadable:
            return tr("The recording cannot be read.");
        case CopyStatus::TargetFolderMissing:
            return tr("The target folder does not exist.");
        case CopyStatus::TargetNotWritable:
            return tr("The target folder is not writable.");
        case CopyStatus::DiskFull:
            return tr("The target disk is full.");
        case CopyStatus::PathTooLong:
            return tr("The target path is too long.");
        case CopyStatus::TargetExists:
            return tr("A file of that name is already in the target folder.");
        case CopyStatus::TargetIsSource:
            return tr("The target is the recording itself.");
        // These share the general sentence below the switch. FailureNotice filters out Ok and
        // Cancelled before it asks for a reason, so in practice the sentence stands for
        // WriteFailed. A status without a case here would get it too.
        case CopyStatus::WriteFailed:
        case CopyStatus::Ok:
        case CopyStatus::Cancelled:
            break;
    }
    return tr("The copy could not be written.");
}

QString BackupTexts::FailureNotice(const CopyResult& result) {
    if (result.status == CopyStatus::Ok || result.status == CopyStatus::Cancelled) {
        return {};
    }
    // The text starts with a line break and has another before the reason, so the reason begins on
    // its own line.
    QString text = tr("\nThe backup failed.\n") + Reason(result.status);
    // The system's own words where the reason above is a general one.
    if ((result.status == CopyStatus::WriteFailed ||
         result.status == CopyStatus::SourceUnreadable) &&
        result.systemError != 0) {
        // On Linux, WriteFailed with systemError 5 adds the line "(Input/output error)". A zero
        // means there is no system error to name, and the line is left out.
        text += QStringLiteral("\n(") +
                QString::fromStdString(std::generic_category().message(result.systemError)) +
                QStringLiteral(")");
    }
    return text;
}

QString BackupTexts::EndNotice(const CopyResult& result) {
    // Tested first because FailureNotice returns an empty text for a cancelled copy, as it does
    // for a success.
    if (result.status == CopyStatus::Cancelled) {
        return tr("Backup cancelled");
    }
    return FailureNotice(result);
}

QString BackupTexts::AlreadyRunning() {
    return tr("A backup is running. Wait for it to end or cancel it.");
}

QString BackupTexts::ProgressTitle() {
    return tr("Backing up");
}

}  // namespace kestro
