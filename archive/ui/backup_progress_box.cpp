/*
 * Fits the backup copy into the shared progress box: the base class gets the backup's texts as
 * function pointers, and Start hands it the file name, the job to run and the handler for its
 * result.
 */
#include "archive/ui/backup_progress_box.h"

#include <utility>

#include "archive/ui/backup_texts.h"

namespace kestro {

namespace {

QString FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

BackupProgressBox::BackupProgressBox(QWidget* owner, CopyFileOps ops)
    : JobProgressBox(owner, JobBoxTexts{&BackupProgressBox::Title, &BackupProgressBox::CancelText,
                                        &BackupProgressBox::TimeLeft}),
      m_ops(std::move(ops)) {}

bool BackupProgressBox::Start(const BackupRequest& request) {
    return StartJob(
        FileNameOf(request.destinationPath),
        [request, ops = m_ops](std::stop_token stop, const JobProgress& progress) {
            return RunBackup(request, stop, progress, ops);
        },
        [this](const CopyResult& result) {
            EndShown(result.status == CopyStatus::Ok);
            // Emitted last, so this handler does not touch the box after the slots have run.
            emit Finished(result);
        });
}

QString BackupProgressBox::Title() {
    return BackupTexts::ProgressTitle();
}

QString BackupProgressBox::CancelText() {
    return tr("Cancel");
}

QString BackupProgressBox::TimeLeft(double secondsLeft) {
    return TimeLeftLine(secondsLeft, tr("Estimating the time left..."), tr("About %1 s left"),
                        tr("About %1 min %2 s left"));
}

}  // namespace kestro
