#include "app/tools_attachment.h"

#include "app/backup_attachment.h"
#include "app/capture_tool.h"
#include "app/card_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/manual_page.h"
#include "app/notice_boxes.h"
#include "app/view_ids.h"
#include "catalogue/ui/pc_browser_panel.h"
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
    backupHooks.visibleTab = [this] { return static_cast<int>(m_view.m_visibleTab); };
    backupHooks.noticeBoxShown = [this] { return m_view.Boxes().NoticeBox() != nullptr; };
    backupHooks.stopPlayback = [this] { m_view.OnCommand(idc::kStop); };
    backupHooks.giveNotice = [this](const QString& text) { GiveNotice(text); };
    m_backup = std::make_unique<BackupAttachment>(&view, cards.CardPanel(), cards.Catalogue(),
                                                  view.m_language, std::move(backupHooks));

    CaptureTool::Hooks captureHooks;
    captureHooks.state = [this] {
        CardAttachment& cards = *m_view.Cards();
        CaptureState state;
        state.activeList = m_view.m_activeList;
        state.driveRoot = cards.Cards().DriveRoot();
        state.listingComplete = cards.PcListingComplete();
        state.browsePath = cards.PcPanel().BrowsePath();
        state.language = m_view.m_language;
        return state;
    };
    captureHooks.grabVideoArea = [this] { return m_view.GrabVideoArea(); };
    captureHooks.giveNotice = [this](const QString& text) { GiveNotice(text); };
    m_capture = std::make_unique<CaptureTool>(std::move(captureHooks));

    auto& hooks = view.m_hooks;
    hooks.backup = [this] { m_backup->BackupSelectedRecording(); };
    hooks.capture = [this] { m_capture->OnCapture(); };
    hooks.manual = [this] { OpenManual(m_view.m_language); };
}

ToolsAttachment::~ToolsAttachment() {
    auto& hooks = m_view.m_hooks;
    hooks.backup = {};
    hooks.capture = {};
    hooks.manual = {};
}

void ToolsAttachment::GiveNotice(const QString& text) {
    m_view.m_noticeText = text;
    m_view.Timers().SetTimer(timer::kShowNotice, 0);
}

}  // namespace kestro
