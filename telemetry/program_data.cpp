#include "telemetry/program_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "telemetry/map_script.h"

namespace kestro {

QStringList ProgramDataFolders() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return {executableFolder,
            QDir::cleanPath(executableFolder + QStringLiteral("/../share/kestro"))};
}

QString FindProgramDataFile(const QString& relative) {
    const QStringList folders = ProgramDataFolders();
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + relative;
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
