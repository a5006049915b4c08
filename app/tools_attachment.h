// The main window's tools: the backup of a card recording (the Backup button), the capture
// of the video area (UM_CAPTURE: the Capture button, F10 in the card list) and the manual
// (the manual button) and the clip export (the Export button, keys I, O, E, Esc, the lists'
// "Export clip..." entries). Owned by the main view; everything here runs on the
// user-interface thread.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "app/export_attachment.h"

namespace kestro {

class BackupAttachment;
class CaptureTool;
class CKestroUIView;

class ToolsAttachment : public QObject {
    Q_OBJECT

  public:
    // The view's cards must be attached already.
    explicit ToolsAttachment(CKestroUIView& view);
    // Cancels a running backup or export (their temporary files are removed) and waits for
    // their threads.
    ~ToolsAttachment();
    ToolsAttachment(const ToolsAttachment&) = delete;
    ToolsAttachment& operator=(const ToolsAttachment&) = delete;

    BackupAttachment& backup() { return *m_backup; }
    CaptureTool& capture() { return *m_capture; }
    ExportAttachment& exportClip() { return *m_export; }

  private:
    void AttachExport();
    // Where the progress boxes of backup and export go: the list column, in screen
    // coordinates.
    QRect ListColumnArea() const;
    // The recording the export takes for `origin` (see ExportAttachment).
    std::optional<ExportChoice> ChooseExportRecording(ExportOrigin origin) const;

    CKestroUIView& m_view;
    std::unique_ptr<BackupAttachment> m_backup;
    std::unique_ptr<CaptureTool> m_capture;
    std::unique_ptr<ExportAttachment> m_export;
};

}  // namespace kestro
