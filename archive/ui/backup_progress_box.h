// The box shown while a backup copy runs (the one progress box of background jobs, see
// platform/ui/job_progress_box.h): titled "Backing up", the recording's name, the progress
// with the time left and Cancel. Closing or destroying the box cancels the copy (its file is
// removed) and waits for its thread. The texts are the backup's own translations.
#pragma once

#include <QString>

#include "archive/backup_job.h"
#include "platform/ui/job_progress_box.h"

namespace kestro {

class BackupProgressBox : public JobProgressBox {
    Q_OBJECT

  public:
    explicit BackupProgressBox(QWidget* owner, CopyFileOps ops = SystemCopyFileOps());

    // Shows the box (not modal, not activated: the window stays in use) and starts the copy.
    // False when a copy of this box still runs.
    bool Start(const BackupRequest& request);

    // The box's texts.
    static QString Title();
    static QString CancelText();
    // "About 1 min 5 s left", "Estimating the time left..." for a negative value.
    static QString TimeLeft(double secondsLeft);

  signals:
    // The copy has ended and its thread is gone (user-interface thread). The box is hidden.
    void Finished(const kestro::CopyResult& result);

  private:
    const CopyFileOps m_ops;  // handed to each copy by value
};

}  // namespace kestro
