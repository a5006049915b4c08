/*
 * Goes from a language to an opened page in steps: a relative file name, its path in the data
 * folder, and a local file URL handed to the desktop.
 */
#include "app/manual_page.h"

#include <QDesktopServices>

#include "telemetry/program_data.h"

namespace kestro {

const char* ManualPageFile(UiLanguage language) {
    switch (language) {
        case kLanguageKorean:
            return "help/index.html";
        case kLanguageJapanese:
            return "help/index_jpn.html";
        default:
            return "help/index_eng.html";
    }
}

QString ManualPagePath(UiLanguage language) {
    // Latin-1 is enough, since the names above are plain ASCII.
    return FindProgramDataFile(QString::fromLatin1(ManualPageFile(language)));
}

QUrl ManualPageUrl(UiLanguage language) {
    return QUrl::fromLocalFile(ManualPagePath(language));
}

bool OpenManual(UiLanguage language) {
    return QDesktopServices::openUrl(ManualPageUrl(language));
}

}  // namespace kestro
