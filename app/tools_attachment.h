// The main window's tools: the backup of a card recording (the Backup button), the capture
// of the video area (UM_CAPTURE: the Capture button, F10 in the card list) and the manual
// (the manual button). Owned by the main view; everything here runs on the user-interface
// thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kestro {

class BackupAttachment;
class CaptureTool;
class CKestroUIView;

class ToolsAttachment : public QObject {
    Q_OBJECT

  public:
    // The view's cards must be attached already.
    explicit ToolsAttachment(CKestroUIView& view);
    // Cancels a running backup (its temporary file is removed) and waits for its thread.
    ~ToolsAttachment();
    ToolsAttachment(const ToolsAttachment&) = delete;
    ToolsAttachment& operator=(const ToolsAttachment&) = delete;

    BackupAttachment& backup() { return *m_backup; }
    CaptureTool& capture() { return *m_capture; }

  private:
    CKestroUIView& m_view;
    std::unique_ptr<BackupAttachment> m_backup;
    std::unique_ptr<CaptureTool> m_capture;
};

}  // namespace kestro
