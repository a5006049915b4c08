// The user manual: HTML pages delivered with the program in the help/ folder of its data
// folder, opened in the desktop's default handler for HTML files (the manual button). The
// program does not show the manual itself.
//
// The pages are looked up beside the executable, then in <prefix>/share/kestro, never below
// the process's current directory: browsing the PC list changes that directory, and a folder
// on a card must not be able to supply the page that opens.
#pragma once

#include <QString>
#include <QUrl>

#include "platform/ui_language.h"

namespace kestro {

// The page of a language, relative to the data folder: "help/index.html" for Korean,
// "help/index_jpn.html" for Japanese, "help/index_eng.html" for any other language.
const char* ManualPageFile(UiLanguage language);

// The full path of the language's page in the program's data folder (its path beside the
// executable when no data folder holds it).
QString ManualPagePath(UiLanguage language);

// The page's file URL.
QUrl ManualPageUrl(UiLanguage language);

// Asks the desktop to open the language's page in its default handler
// (QDesktopServices::openUrl). Returns what the desktop answered; a missing page or no
// handler gives no message from the program.
bool OpenManual(UiLanguage language);

}  // namespace kestro
