#include "app/tools_attachment.h"

#include "app/backup_attachment.h"
#include "app/capture_tool.h"
#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/manual_page.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "media/engine_messages.h"
#include "platform/window_message.h"

namespace kestro {

void ToolsAttachmentDeleter::operator()(ToolsAttachment* attachment) const {
    delete attachment;
}

std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter> CreateToolsAttachment(
    CKestroUIView& view) {
    return std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter>(new ToolsAttachment(view));
}

ToolsAttachment::ToolsAttachment(CKestroUIView& view) : m_view(view) {
    CardAttachment& cards = *view.Cards();
    BackupHooks backupHooks;
    backupHooks.visibleTab = [this] { return m_view.VisibleTab(); };
    backupHooks.closeNotice = [this] { m_view.DismissNotice(); };
    backupHooks.stopPlayback = [this] { m_view.OnCommand(ControlId::Stop); };
    backupHooks.giveNotice = [this](const QString& text) { m_view.GiveNotice(text); };
    m_backup = std::make_unique<BackupAttachment>(&view, cards.CardPanel(), cards.Catalogue(),
                                                  std::move(backupHooks));

    CaptureTool::Hooks captureHooks;
    captureHooks.state = [this] {
        CardAttachment& cards = *m_view.Cards();
        CaptureState state;
        state.activeList = static_cast<uint8_t>(m_view.Playback()->engine().activeList());
        state.driveRoot = cards.Cards().DriveRoot();
        state.listingComplete = cards.PcListingComplete();
        state.browsePath = cards.PcPanel().BrowsePath();
        return state;
    };
    captureHooks.grabVideoArea = [this] { return m_view.GrabVideoArea(); };
    captureHooks.giveNotice = [this](const QString& text) { m_view.GiveNotice(text); };
    m_capture = std::make_unique<CaptureTool>(std::move(captureHooks));

    connect(&view, &CKestroUIView::backupRequested, this,
            [this] { m_backup->BackupSelectedRecording(); });
    connect(&view, &CKestroUIView::captureRequested, this, [this] { m_capture->OnCapture(); });
    connect(&view, &CKestroUIView::manualRequested, this,
            [this] { OpenManual(m_view.Language()); });
}

ToolsAttachment::~ToolsAttachment() = default;

}  // namespace kestro
