/*
 * Turns a relative name into a full path by testing each program folder in turn; the map page goes
 * through the same search with the name from MapPageFile. Nothing is cached, so each call tests
 * the disk again.
 */
#include "telemetry/program_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "telemetry/map_script.h"

namespace kestro {

#ifndef KESTRO_DATA_FROM_BIN
#define KESTRO_DATA_FROM_BIN "../share/kestro"
#endif

QStringList ProgramDataFolders() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // The install layout's data folder, as the build configured it (bin/ -> share/kestro).
    return {executableFolder,
            QDir::cleanPath(executableFolder + u'/' + QStringLiteral(KESTRO_DATA_FROM_BIN))};
}

QString FindProgramDataFile(const QString& relative) {
    const QStringList folders = ProgramDataFolders();
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + relative;
        // isFile rejects a folder of the same name, so the search goes on to the next place.
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return folders.front() + u'/' + relative;
}

QString MapPagePath(UiLanguage language) {
    return FindProgramDataFile(QString::fromLatin1(MapPageFile(language)));
}

}  // namespace kestro
