/*
 * Runs one clip export as a background job in the shared progress box and puts its outcome into
 * words. Start hands the base class a label, the work to run and an end handler; the handler ends
 * the display first and then emits Finished with the result. The notice functions are static and
 * depend on the result alone, so a caller can word an outcome without a box.
 */
#include "export/ui/export_progress_box.h"

#include <cstring>

#include "export/export_engine.h"

namespace kestro {

namespace {

// Trailing slashes are dropped first, so "/clips/a.mp4/" gives "a.mp4"; a path without a slash
// comes back whole, and "/" alone gives an empty name. The result is for display only: bytes that
// are not UTF-8 become replacement characters, so it must not be used to open a file.
QString FileNameOf(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    const size_t slash = name.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? name : name.substr(slash + 1));
}

}  // namespace

ExportProgressBox::ExportProgressBox(QWidget* owner)
    : JobProgressBox(owner, JobBoxTexts{&ExportProgressBox::Title, &ExportProgressBox::CancelText,
                                        &ExportProgressBox::TimeLeft}) {}

bool ExportProgressBox::Start(const ExportRequest& request) {
    // A copy can write several files, one per channel, so the box shows the recording's base name
    // instead of a single target.
    const QString name = request.mode == ExportMode::Copy
                             ? QString::fromStdString(RecordingBaseName(request.sourcePath))
                             : FileNameOf(request.target);
    return StartJob(
        name,
        [request](std::stop_token stop, const JobProgress& progress) {
            return RunExport(request, stop, progress);
        },
        [this](const ExportResult& result) {
            // Only Ok counts as success here; a cancel ends the display like a failure.
            EndShown(result.status == ExportStatus::Ok);
            emit Finished(result);
        });
}

QString ExportProgressBox::Title() {
    return tr("Exporting");
}

QString ExportProgressBox::CancelText() {
    return tr("Cancel");
}

QString ExportProgressBox::TimeLeft(double secondsLeft) {
    // The second text takes seconds as %1, the third minutes as %1 and seconds as %2; translations
    // must keep these places.
    return TimeLeftLine(secondsLeft, tr("Estimating the time left..."), tr("About %1 s left"),
                        tr("About %1 min %2 s left"));
}

QString ExportProgressBox::FailureNotice(const ExportResult& result) {
    QString text;
    // There is no default, so a status added without a case leaves the text empty, and compilers
    // can warn about it.
    switch (result.status) {
        case ExportStatus::Ok:
        case ExportStatus::Cancelled:
            return {};
        case ExportStatus::InvalidRequest:
            text = tr("This clip cannot be exported with these settings.");
            break;
        case ExportStatus::SourceMissing:
            text = tr("The recording no longer exists.");
            break;
        case ExportStatus::SourceUnreadable:
            text = tr("The recording cannot be read.");
            break;
        case ExportStatus::SourceDamaged:
            text = tr("The recording is damaged; the clip was not exported.");
            break;
        case ExportStatus::NoVideoInRange:
            text = tr("There is no video in the marked range.");
            break;
        case ExportStatus::TargetFolderMissing:
            text = tr("The target folder does not exist.");
            break;
        case ExportStatus::TargetNotWritable:
            text = tr("The target folder cannot be written to.");
            break;
        case ExportStatus::DiskFull:
            text = tr("The disk is full. The clip was not exported.");
            break;
        case ExportStatus::PathTooLong:
            text = tr("The file name or folder path is too long.");
            break;
        case ExportStatus::WriteFailed:
            text = tr("Writing the clip failed.");
            break;
        case ExportStatus::EncoderMissing:
            text = tr("A video or sound encoder is missing.");
            break;
        case ExportStatus::EncodeFailed:
            text = tr("Encoding the clip failed.");
            break;
        case ExportStatus::TargetExists:
            text = tr("A file of that name exists already. The clip was not exported.");
            break;
    }
    // Zero means no system error. Otherwise the system's reason follows on a second line, decoded
    // from the locale's encoding and copied at once, since strerror may reuse its buffer.
    if (result.systemError != 0) {
        text += QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(result.systemError));
    }
    return text;
}

QString ExportProgressBox::EndNotice(const ExportResult& result) {
    switch (result.status) {
        case ExportStatus::Ok:
            if (result.warning.empty()) {
                return {};
            }
            return tr("The clip was exported, with a warning:") + QLatin1Char('\n') +
                   QString::fromStdString(result.warning);
        // Handled here because FailureNotice returns an empty text for a cancel.
        case ExportStatus::Cancelled:
            return tr("Export cancelled");
        default:
            return FailureNotice(result);
    }
}

}  // namespace kestro
