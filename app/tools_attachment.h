// The main window's tools: the backup of a card recording (the Backup button), the capture
// of the video area (UM_CAPTURE: the Capture button, F10 in the card list) and the manual
// (the manual button) and the clip export (the Export button, keys I, O, E, Esc, the lists'
// "Export clip..." entries). Owned by the main view; it is the window for each tool
// (CaptureHost, BackupHost, ExportHost). Everything here runs on the user-interface thread.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "app/backup_attachment.h"
#include "app/capture_tool.h"
#include "app/export_attachment.h"

namespace kestro {

class CKestroUIView;

class ToolsAttachment : public QObject, public CaptureHost, public BackupHost, public ExportHost {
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

    // What the tools ask of the window.
    CaptureState State() override;
    QImage GrabVideoArea() override;
    void GiveNotice(const QString& text) override;
    int VisibleTab() override;
    void CloseNotice() override;
    void StopPlayback() override;
    void PassNotice(const QString& text) override;
    QRect ProgressArea() override { return ListColumnArea(); }
    std::optional<ExportChoice> ChooseRecording(ExportOrigin origin) override {
        return ChooseExportRecording(origin);
    }
    int FrameRate() override;
    bool SpeedInKmh() override;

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
