// The program's data folder: the pages it shows (map, manual) are looked up beside the
// executable, then in the install prefix's share/kestro, never in the current directory
// (which browsing the PC list changes).
#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui_language.h"

namespace kestro {

// The folders searched, in order: the executable's folder, then <prefix>/share/kestro.
QStringList ProgramDataFolders();

// The first existing file `relative` (a path with '/') in those folders, or, when none
// exists, its path in the first folder.
QString FindProgramDataFile(const QString& relative);

// The map page of `language` (map/map2ko.html, map/map2jp.html or map/map2en.html).
QString MapPagePath(UiLanguage language);

}  // namespace kestro
