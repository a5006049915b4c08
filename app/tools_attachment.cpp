/*
 * Builds the main window's backup, capture and export tools, connects them to the view, and
 * answers what they ask of the window. Control enters through the view's signals, its command
 * table and the list panels; the tools then call back through the host methods, which read the
 * view at the moment of the call. Cards and the seek slider are dereferenced during construction
 * and so must exist by then, while playback and telemetry may be absent and are tested where used.
 * The longest part decides which recording an export takes, from the place the export was asked
 * for and from what is playing.
 */
#include "app/tools_attachment.h"

#include "app/backup_attachment.h"
#include "app/capture_tool.h"
#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/export_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/manual_page.h"
#include "app/notice_boxes.h"
#include "app/now_playing.h"
#include "app/playback_attachment.h"
#include "app/telemetry_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/my_slider_ctrl.h"
#include "media/engine_messages.h"
#include "platform/profile.h"
#include "platform/window_message.h"

namespace kestro {

// Deletes where ToolsAttachment is a complete type, so an owner holding the pointer needs only a
// forward declaration.
void ToolsAttachmentDeleter::operator()(ToolsAttachment* attachment) const {
    delete attachment;
}

std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter> CreateToolsAttachment(
    CKestroUIView& view) {
    return std::unique_ptr<ToolsAttachment, ToolsAttachmentDeleter>(new ToolsAttachment(view));
}

ToolsAttachment::ToolsAttachment(CKestroUIView& view) : m_view(view) {
    CardAttachment& cards = *view.Cards();
    m_backup =
        std::make_unique<BackupAttachment>(&view, cards.CardPanel(), cards.Catalogue(), *this);
    m_capture = std::make_unique<CaptureTool>(*this);

    AttachExport();

    // The tools are reached through `this` when the signal arrives, and Qt drops these connections
    // when this object is destroyed.
    connect(&view, &CKestroUIView::backupRequested, this,
            [this] { m_backup->BackupSelectedRecording(); });
    connect(&view, &CKestroUIView::captureRequested, this, [this] { m_capture->OnCapture(); });
    connect(&view, &CKestroUIView::manualRequested, this,
            [this] { OpenManual(m_view.Language()); });
}

// Members are destroyed in reverse order of declaration: export, capture, then backup.
ToolsAttachment::~ToolsAttachment() = default;

CaptureState ToolsAttachment::State() {
    CardAttachment& cards = *m_view.Cards();
    CaptureState state;
    // The list of the playing item, which can differ from the tab on show; VisibleTab answers for
    // that one.
    state.activeList = static_cast<uint8_t>(m_view.Now().Item().list);
    state.driveRoot = cards.Cards().DriveRoot();
    state.listingComplete = cards.PcListingComplete();
    state.browsePath = cards.PcPanel().BrowsePath();
    return state;
}

QImage ToolsAttachment::GrabVideoArea() {
    return m_view.GrabVideoArea();
}

void ToolsAttachment::GiveNotice(const QString& text) {
    m_view.GiveNotice(text);
}

void ToolsAttachment::PassNotice(const QString& text) {
    m_view.ShowPassingNotice(text);
}

int ToolsAttachment::VisibleTab() {
    return m_view.VisibleTab();
}

void ToolsAttachment::CloseNotice() {
    m_view.DismissNotice();
}

void ToolsAttachment::StopPlayback() {
    // Takes the same path as the Stop command, so whatever the view does on that command happens
    // here too.
    m_view.OnCommand(ControlId::Stop);
}

int ToolsAttachment::FrameRate() {
    PlaybackAttachment* playback = m_view.Playback();
    // 0 means that no playback is attached, so a caller must test the rate before dividing by it.
    return playback ? playback->engine().frameRate() : 0;
}

bool ToolsAttachment::SpeedInKmh() {
    TelemetryAttachment* telemetry = m_view.Telemetry();
    // Without telemetry the answer is km/h; otherwise any nonzero unit value counts as km/h.
    return !telemetry || telemetry->display().speedUnitKmh() != 0;
}

namespace {

// Bit c is set when slot c is nonzero: slots {1, 0, 0, 1} give 1 + 8 = 9.
uint8_t ChannelMask(const ChannelInfo& channels) {
    uint8_t mask = 0;
    for (int c = 0; c < 4; ++c) {
        if (channels.slot[c] != 0) {
            mask |= static_cast<uint8_t>(1u << c);
        }
    }
    return mask;
}

}  // namespace

QRect ToolsAttachment::ListColumnArea() const {
    // Only the origin needs mapping to the screen, the size carries over. Without the tab control
    // the result is a null rectangle.
    const QWidget* column = m_view.Control(ControlId::Tab);
    return column ? QRect(column->mapToGlobal(QPoint(0, 0)), column->size()) : QRect();
}

// Empty whenever no file can be named: no attachment, no selection, an unknown entry or no path.
// The helpers below build the choice for one given row or entry, and the switch at the end picks
// which of them to ask.
std::optional<ExportChoice> ToolsAttachment::ChooseExportRecording(ExportOrigin origin) const {
    CardAttachment* cards = m_view.Cards();
    PlaybackAttachment* playback = m_view.Playback();
    if (!cards || !playback) {
        return std::nullopt;
    }
    const PlaybackEngine& engine = playback->engine();
    const PlayingItem& playing = m_view.Now().Item();
    // The item alone is not enough: it counts as playing only while the engine plays. At most one
    // of the two flags is true, since the item belongs to one list.
    const bool playingCard = engine.playing() && playing.list == ActiveList::Card;
    const bool playingPc = engine.playing() && playing.list == ActiveList::Pc;
    const auto cardChoice = [&](int entryIndex) -> std::optional<ExportChoice> {
        const std::optional<RecordingEntry> entry = cards->CardEntry(entryIndex);
        if (!entry) {
            return std::nullopt;
        }
        const std::optional<std::string> path = cards->Catalogue().FindEntryPath(*entry);
        if (!path) {
            return std::nullopt;
        }
        ExportChoice choice;
        choice.path = *path;
        // Unknown channels do not prevent the export; a default ChannelInfo takes their place.
        choice.channels =
            ChannelMask(cards->Catalogue().EntryChannels(entryIndex).value_or(ChannelInfo{}));
        choice.playing = playingCard && entryIndex == playing.entry;
        return choice;
    };
    const auto pcChoice = [&](int row) -> std::optional<ExportChoice> {
        ExportChoice choice;
        choice.playing = playingPc && row == playing.row;
        // The recording playing: the path playback opened. Any other row: the folder listed
        // and the row's name, both the file system's bytes (the rows' paths are known only
        // once a file of the folder has been played).
        const PcBrowserPanel& pc = cards->PcPanel();
        if (choice.playing) {
            choice.path = cards->PcRowPath(row);
        } else if (!pc.AtDriveList() && row >= 0 && row < pc.RowCount() &&
                   pc.RowData(row) == kBrowseFile) {
            // Only file rows get a path: rows of the drive list, rows out of range and rows that
            // are not files leave it empty and are turned down below. Folder /media/trip with row
            // a.mp4 gives /media/trip/a.mp4.
            choice.path = pc.BrowsePath() + "/" + pc.RowName(row);
        }
        if (choice.path.empty()) {
            return std::nullopt;
        }
        // The engine knows the channels of the PC file it plays; for any other row the mask stays
        // 0.
        choice.channels = choice.playing ? ChannelMask(engine.pcChannels()) : 0;
        return choice;
    };
    const auto selectedCard = [&]() -> std::optional<ExportChoice> {
        CardListPanel& panel = cards->CardPanel();
        const int row = panel.FirstSelectedRow();
        if (!panel.CardListReady() || row < 0) {
            return std::nullopt;
        }
        // The row's data is the entry index cardChoice expects; the row number itself would name a
        // different entry once the two diverge.
        return cardChoice(panel.RowData(row));
    };
    const auto selectedPc = [&]() -> std::optional<ExportChoice> {
        const int row = cards->PcPanel().FirstSelectedRow();
        return row < 0 ? std::nullopt : pcChoice(row);
    };
    // A request from a list takes that list's first selected row, even while another recording
    // plays. Only a request from the window goes on to the playing recording and then to the tab
    // on show.
    switch (origin) {
        case ExportOrigin::CardList:
            return selectedCard();
        case ExportOrigin::PcList:
            return selectedPc();
        case ExportOrigin::Window:
            break;
    }
    if (playingCard) {
        return cardChoice(playing.entry);
    }
    if (playingPc) {
        return pcChoice(playing.row);
    }
    // Nothing is playing: tab 1 is the PC list, any other tab falls to the card list.
    return m_view.VisibleTab() == 1 ? selectedPc() : selectedCard();
}

void ToolsAttachment::AttachExport() {
    ExportOptions options;
    options.settingsFile = m_view.UserProfile().FilePath();
    // The seek slider is dereferenced here, so it must have been created before this object.
    m_export = std::make_unique<ExportAttachment>(&m_view, *m_view.Slider(ControlId::Seek),
                                                  m_view.Now(), *this, std::move(options));
    // The handlers below keep this plain pointer, so m_export must not be replaced once they are
    // registered.
    ExportAttachment* clip = m_export.get();
    auto& commands = m_view.Commands();
    commands.Fill(ControlId::Export, clip, [clip] { clip->ExportRecording(ExportOrigin::Window); });
    commands.Fill(ShortcutCommand::SetInMark, clip, [clip] { clip->SetInMark(); });
    commands.Fill(ShortcutCommand::SetOutMark, clip, [clip] { clip->SetOutMark(); });
    commands.Fill(ShortcutCommand::ClearMarks, clip, [clip] { clip->ClearMarks(); });
    // A new recording clears the marks: NowPlaying does (not while the same trip plays on).
    CardAttachment& cards = *m_view.Cards();
    // Naming the clip as context ends the connection with it. The origin is fixed per panel, so
    // the panel that sent the request decides the list.
    connect(&cards.CardPanel(), &SkinnedListPanel::ExportRequested, clip,
            [clip] { clip->ExportRecording(ExportOrigin::CardList); });
    connect(&cards.PcPanel(), &SkinnedListPanel::ExportRequested, clip,
            [clip] { clip->ExportRecording(ExportOrigin::PcList); });
}

}  // namespace kestro
