// Texts of the application shell, through Qt's translation (English source texts; the
// translations are in translations/kestro_<language>.ts), and the decoding-mode label rule.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace kestro {

class ViewTexts {
    Q_DECLARE_TR_FUNCTIONS(ViewTexts)

  public:
    // Shown by a second copy of the program, in English in every language.
    static QString AlreadyRunning();
    // Shown when the lock file that keeps a second copy from running cannot be created:
    // its path and the system's reason.
    static QString LockFileFailed(const QString& lockPath, const QString& reason);
    // Shown when the drive watcher's thread cannot be started.
    static QString Error();
    static QString ExitQuestion();
    // Under the quit question while a clip export runs.
    static QString ExportRunningOnQuit();
    static QString Loading();
    static QString CannotChangeDuringPlayback();
    static QString PleaseWait();
    // After an enumeration that had to leave files out (over the catalogue's limits).
    static QString SkippedFiles(int skippedFiles);
};

// Clicking the decoding-mode label: "S/W" becomes "H/W" (hardware decoding), any other
// text becomes "S/W" (software decoding).
struct DecodingMode {
    QString label;
    bool softwareDecode;
};
DecodingMode NextDecodingMode(const QString& shown);

}  // namespace kestro
