// The box shown while a clip export runs (the one progress box of background jobs, see
// platform/ui/job_progress_box.h): titled "Exporting", the clip's name, the progress with the
// time left and Cancel. Closing or destroying the box cancels the export (its temporary files
// are removed) and waits for its thread. The texts, and what the user is told when an export
// ends, are the export's own translations.
#pragma once

#include <QString>

#include "export/export_request.h"
#include "platform/ui/job_progress_box.h"

namespace kestro {

class ExportProgressBox : public JobProgressBox {
    Q_OBJECT

  public:
    explicit ExportProgressBox(QWidget* owner);

    // Shows the box (not modal, not activated: the window stays in use) and starts the
    // export. False when an export of this box still runs.
    bool Start(const ExportRequest& request);

    // What the user is told about an export that did not succeed; empty for a success or a
    // cancel.
    static QString FailureNotice(const ExportResult& result);
    // What the user is told when an export ends: the failure, "Export cancelled", or a
    // success's warning (a recording that breaks off); empty for a success without one.
    static QString EndNotice(const ExportResult& result);
    // "About 1 min 5 s left", "Estimating the time left..." for a negative value.
    static QString TimeLeft(double secondsLeft);
    // The box's title and its Cancel button.
    static QString Title();
    static QString CancelText();

  signals:
    // The export has ended and its thread is gone (user-interface thread). The box is hidden.
    void Finished(const kestro::ExportResult& result);
};

}  // namespace kestro

Q_DECLARE_METATYPE(kestro::ExportResult)
