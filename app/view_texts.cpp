/*
 * Supplies the shell's messages, each translated at the moment of the call, so a text fetched
 * after a language change is in the new language. It also decides what the decoding-mode label
 * changes to.
 */
#include "app/view_texts.h"

namespace kestro {

QString ViewTexts::AlreadyRunning() {
    return tr("The program is already running.");
}

QString ViewTexts::LockFileFailed(const QString& lockPath, const QString& reason) {
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    return tr("The program cannot start: its lock file %1 cannot be created (%2).")
        .arg(lockPath, reason);
}

QString ViewTexts::Error() {
    return tr("Error");
}

QString ViewTexts::ExitQuestion() {
    return tr("Are you sure you want to quit ?");
}

QString ViewTexts::ExportRunningOnQuit() {
    return tr("An export is under way. Quitting cancels it and removes its files.");
}

QString ViewTexts::Loading() {
    return tr("The item is being loaded.");
}

QString ViewTexts::CannotChangeDuringPlayback() {
    return tr("\n\nIt cannot be changed during playback.");
}

QString ViewTexts::PleaseWait() {
    return tr("\n\nPlease wait.");
}

QString ViewTexts::SkippedFiles(int skippedFiles) {
    //: The notice text begins with two line breaks, as every notice does.
    return tr("\n\n%1 recording files could not be listed.").arg(skippedFiles);
}

// The shown text is the only state, so the label and the flag are returned together.
DecodingMode NextDecodingMode(const QString& shown) {
    if (shown == QStringLiteral("S/W")) {
        return {QStringLiteral("H/W"), false};
    }
    return {QStringLiteral("S/W"), true};
}

}  // namespace kestro
