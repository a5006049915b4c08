#include "app/playback_attachment.h"

#include <QLabel>

#include <algorithm>

#include "app/card_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/notice_boxes.h"
#include "app/telemetry_attachment.h"
#include "app/view_ids.h"
#include "app/view_texts.h"
#include "controls/bitmap_button_ex.h"
#include "controls/my_slider_ctrl.h"
#include "media/ui/video_pane.h"

namespace kestro {

void PlaybackAttachmentDeleter::operator()(PlaybackAttachment* attachment) const {
    delete attachment;
}

std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter> CreatePlaybackAttachment(
    CKestroUIView& view) {
    return std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter>(
        new PlaybackAttachment(view));
}

PlaybackAttachment::PlaybackAttachment(CKestroUIView& view) : m_view(view) {
    m_engine =
        std::make_unique<PlaybackEngine>(&view, view.Timers(), *this, m_state, m_presentation);
    AttachPanes();
    FillTables();
    // The device follows the view's volume and mute.
    view.m_outputVolume.AttachDevice([this](uint32_t word) { m_engine->SetVolume(word); });
    m_engine->SetVolume(view.m_outputVolume.Word());
}

PlaybackAttachment::~PlaybackAttachment() {
    m_engine->Teardown();
    for (int pane = 0; pane < kPaneCount; ++pane) {
        m_presentation.DetachPane(pane);
    }
}

void PlaybackAttachment::AttachPanes() {
    std::array<PaneTarget*, kPaneCount> targets{};
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (auto* widget = dynamic_cast<VideoPane*>(m_view.Control(idc::kPane0 + pane))) {
            widget->Attach(&m_presentation, pane);
            targets[pane] = widget;
        }
    }
    m_presentation.CreatePaneRenderers(targets);
}

void PlaybackAttachment::FillTables() {
    auto& messages = m_view.Messages();
    for (const int number : {kestro::UM_SEEK_RESET, kestro::UM_SEEK_POS, kestro::UM_START_READER,
                             kestro::UM_READER_NOTE, kestro::UM_PLAYBACK_ENDED,
                             kestro::UM_AUDIO_START, kestro::UM_AUDIO_KICK, kestro::UM_TEST_MODE}) {
        messages.Fill(number, [this, number](intptr_t w, intptr_t l) {
            m_engine->HandleMessage(number, w, l);
        });
    }
    messages.Fill(kestro::UM_START_DECODER, [this](intptr_t w, intptr_t l) {
        m_state.m_softwareDecode = m_view.m_softwareDecode.load();  // the S/W label's mode
        m_engine->HandleMessage(kestro::UM_START_DECODER, w, l);
    });
    // Without the speed and G-sensor display the frame report only moves the slider (the
    // display takes the entry over when it attaches).
    messages.Fill(kestro::UM_TELEMETRY, [this](intptr_t w, intptr_t) {
        PostWindowMessage(&m_view, kestro::UM_SEEK_POS, w);
    });

    auto& commands = m_view.Commands();
    commands.Fill(idc::kFlip, [this] { OnFlip(); });
    commands.Fill(kCmdPlayPause, [this] { m_engine->PlayPause(); });
    commands.Fill(kCmdStop, [this] { m_engine->Stop(); });
    commands.Fill(kCmdPrev, [this] { m_engine->Previous(); });
    commands.Fill(kCmdNext, [this] { m_engine->Next(); });
    for (const int skip : {kCmdBack10, kCmdBack5, kCmdForward5, kCmdForward10}) {
        commands.Fill(skip, [this, skip] { m_engine->Skip(skip); });
    }
    commands.Fill(kCmdSlower, [this] { m_engine->Slower(); });
    commands.Fill(kCmdFaster, [this] { m_engine->Faster(); });
    for (const int exercise : {kCmdExerciseAll, kCmdExerciseSpeed, kCmdExerciseSeek}) {
        commands.Fill(exercise, [this, exercise] { m_engine->ExerciseCommand(exercise); });
    }

    auto& timers = m_view.TimerEntries();
    for (const int id :
         {kTimerRecreatePanes, kTimerWaitWorkers, kTimerStartReader, kTimerPlayNext, kTimerResume,
          kTimerExerciseAll, kTimerExerciseSpeed, kTimerExerciseSeek}) {
        timers.Fill(id, [this, id] { m_engine->HandleTimer(id); });
    }

    auto& hooks = m_view.m_hooks;
    hooks.playbackRunning = [this] { return m_state.m_playbackRunning.load(); };
    hooks.holdOutput = [this] { m_state.m_paused = true; };
    hooks.selectedChannel = [this] { return m_zoom.selectedChannel(); };
    hooks.doubleClick = [this](QPoint point) { OnDoubleClick(point); };
    hooks.rightButtonUp = [this](QPoint point) { OnRightButtonUp(point); };
    hooks.mouseWheel = [this](QPoint point, int delta) { OnWheel(point, delta); };
    hooks.recreatePaneRenderers = [this] { m_presentation.RecreatePaneRenderers(); };
    hooks.clearVideoPanes = [this] { m_presentation.ClearPlayArea(); };
    hooks.seekScroll = [this](int, int position) { m_engine->SeekSlider(position); };
    hooks.teardownEngine = [this] { m_engine->Teardown(); };
    auto previousLayout = std::move(hooks.layoutChanged);
    hooks.layoutChanged = [this, previousLayout](const ViewLayout& layout) {
        for (int pane = 0; pane < kPaneCount; ++pane) {
            const EdgeRect& r = layout.paneRect[pane];
            m_state.setPaneRect(pane, {r.left, r.top, r.right, r.bottom});
        }
        m_state.m_selectedChannel = m_zoom.selectedChannel();
        if (previousLayout) {
            previousLayout(layout);
        }
    };
}

bool PlaybackAttachment::CardListReady() {
    return m_lists && m_lists->CardListReady();
}

std::optional<RecordingEntry> PlaybackAttachment::CardEntry(int index) {
    return m_lists ? m_lists->CardEntry(index) : std::nullopt;
}

int PlaybackAttachment::FirstRowEntry() {
    return m_lists ? m_lists->FirstRowEntry() : 0;
}

const EntryPathSource& PlaybackAttachment::EntryPaths() {
    if (m_lists) {
        return m_lists->EntryPaths();
    }
    return m_noPaths;
}

void PlaybackAttachment::StoreEntryChannels(int index, const ChannelInfo& channels) {
    if (m_lists) {
        m_lists->StoreEntryChannels(index, channels);
    }
}

bool PlaybackAttachment::PcListingComplete() {
    return m_lists && m_lists->PcListingComplete();
}

std::string PlaybackAttachment::PcRowPath(int row) {
    return m_lists ? m_lists->PcRowPath(row) : std::string();
}

std::string PlaybackAttachment::PcRowText(int row) {
    return m_lists ? m_lists->PcRowText(row) : std::string();
}

bool PlaybackAttachment::SelectFirstSelectedRow(int& row, intptr_t& rowData) {
    if (!m_lists) {
        return false;
    }
    return m_view.m_activeList == 0 ? m_lists->SelectFirstSelectedRow(row, rowData)
                                    : m_lists->SelectFirstSelectedPcRow(row, rowData);
}

intptr_t PlaybackAttachment::RowData(ActiveList list, int row) {
    if (!m_lists) {
        return 0;
    }
    return list == ActiveList::Card ? m_lists->RowData(row) : m_lists->PcRowData(row);
}

int PlaybackAttachment::CatalogueEntryCount() {
    return m_lists ? m_lists->CatalogueEntryCount() : 0;
}

void PlaybackAttachment::ShowChannelPanes(const ChannelInfo& channels) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (QWidget* pane = m_view.Control(idc::kPane0 + kChannelPane[channel])) {
            pane->setVisible(channels.slot[channel] != 0);
        }
    }
}

void PlaybackAttachment::HideAllPanes() {
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (QWidget* widget = m_view.Control(idc::kPane0 + pane)) {
            widget->hide();
        }
    }
}

void PlaybackAttachment::RecreatePaneRenderers() {
    m_presentation.RecreatePaneRenderers();
}

void PlaybackAttachment::HideMapWindows() {
    if (m_telemetry) {
        m_telemetry->HideMapWindows();
    }
}

void PlaybackAttachment::ClearGraphPanel() {
    if (m_telemetry) {
        m_telemetry->ClearGraphPanel();
    }
}

void PlaybackAttachment::RedrawGraph() {
    if (m_telemetry) {
        m_telemetry->RedrawGraph();
    }
}

void PlaybackAttachment::SetLengthLabel(const std::string& text) {
    if (QLabel* label = m_view.Label(idc::kDuration)) {
        label->setText(QString::fromStdString(text));
    }
}

void PlaybackAttachment::SetTitleLabel(const std::string& text) {
    if (QLabel* label = m_view.Label(idc::kTitle)) {
        label->setText(QString::fromStdString(text));
    }
}

void PlaybackAttachment::SetSpeedLabel(const std::string& text) {
    if (QLabel* label = m_view.Label(idc::kPlaySpeed)) {
        label->setText(QString::fromStdString(text));
    }
}

void PlaybackAttachment::SetSeekRange(int maximum) {
    if (CMySliderCtrl* slider = m_view.Slider(idc::kSeek)) {
        slider->SetRange(0, maximum);
    }
}

void PlaybackAttachment::SetSeekPosition(int position) {
    if (CMySliderCtrl* slider = m_view.Slider(idc::kSeek)) {
        slider->SetPos(position);
    }
}

bool PlaybackAttachment::SeekSliderDragging() {
    CMySliderCtrl* slider = m_view.Slider(idc::kSeek);
    return slider && slider->IsDragging();
}

void PlaybackAttachment::ShowPlayFace(bool playing) {
    if (CBitmapButtonEx* button = m_view.Button(idc::kPlay)) {
        // Playing shows the pause face (392/393), paused the play face (395/396).
        button->LoadBitmaps(playing ? 392 : 395, playing ? 393 : 396);
        button->SetHoverBitmap(playing ? 393 : 396);
        button->update();
    }
}

void PlaybackAttachment::ShowWaitNotice() {
    m_view.m_noticeText = PleaseWaitText(m_view.m_language);
    m_view.ShowNoticeBox();
}

void PlaybackAttachment::CloseWaitNotice() {
    m_view.Boxes().CloseNotice();
}

// ---- Video area: enlargement, zoom, flip ----------------------------------------------------

PaneRect PlaybackAttachment::VideoArea() const {
    const EdgeRect& area = m_view.m_videoArea;
    return {area.left, area.top, area.right, area.bottom};
}

std::array<PaneRect, kPaneCount> PlaybackAttachment::ShownPanes() const {
    std::array<PaneRect, kPaneCount> panes{};
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const EdgeRect& r = m_view.m_paneRect[pane];
        panes[pane] = {r.left, r.top, r.right, r.bottom};
    }
    return panes;
}

void PlaybackAttachment::MovePanes() {
    const std::array<PaneRect, kPaneCount> panes = m_zoom.PaneLayout(VideoArea());
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const PaneRect& r = panes[pane];
        m_view.m_paneRect[pane] = {r.left, r.top, r.right, r.bottom};
        m_state.setPaneRect(pane, r);
        if (QWidget* widget = m_view.Control(idc::kPane0 + pane)) {
            widget->setGeometry(r.left, r.top, std::max(r.width(), 0), std::max(r.height(), 0));
        }
    }
    m_state.m_selectedChannel = m_zoom.selectedChannel();
    m_view.Timers().KillTimer(kTimerRecreatePanes);
    m_view.Timers().SetTimer(kTimerRecreatePanes, 100);
}

void PlaybackAttachment::ApplyZoom(bool showPercent) {
    m_state.setZoom(m_zoom.zoomActive(), m_zoom.zoomRect());
    if (!showPercent) {
        return;
    }
    if (QLabel* label = m_view.Label(idc::kZoom)) {
        label->setText(QString::fromStdString(m_zoom.PercentText()));
    }
}

void PlaybackAttachment::OnDoubleClick(QPoint point) {
    DoubleClickContext context;
    context.cardVideoReady = m_view.m_cardVideoReady;
    context.activeList = m_view.m_activeList;
    context.pcListingComplete = PcListingComplete();
    if (m_view.m_activeList == 0) {
        if (m_lists) {
            context.channels =
                m_lists->Catalogue().EntryChannels(m_engine->currentItem()).value_or(ChannelInfo{});
        }
    } else {
        context.channels = m_engine->pcChannels();
    }
    switch (m_zoom.OnDoubleClick({point.x(), point.y()}, VideoArea(), ShownPanes(), context)) {
        case DoubleClickResult::Ignored:
            break;
        case DoubleClickResult::ZoomEnded:
            ApplyZoom(false);  // the label keeps the old percentage
            return;
        case DoubleClickResult::Refused:
            m_state.m_paused = true;
            m_view.Timers().KillTimer(kTimerResume);
            m_view.Timers().SetTimer(kTimerResume, 100);
            return;
        case DoubleClickResult::Relaid:
            m_state.m_paused = true;
            MovePanes();
            break;
    }
    if (m_engine->userPaused()) {
        m_engine->RefreshPlayButton();
    }
}

void PlaybackAttachment::OnRightButtonUp(QPoint point) {
    const int pane = m_zoom.selectedChannel();
    const PictureSize picture = pane >= 0 ? m_presentation.PaneTextureSize(pane) : PictureSize{};
    if (m_zoom.OnRightButtonUp({point.x(), point.y()}, VideoArea(), picture.width,
                               picture.height)) {
        ApplyZoom(true);
    }
}

void PlaybackAttachment::OnWheel(QPoint point, int delta) {
    const int pane = m_zoom.selectedChannel();
    const PictureSize picture = pane >= 0 ? m_presentation.PaneTextureSize(pane) : PictureSize{};
    if (m_zoom.OnWheel({point.x(), point.y()}, delta, VideoArea(), picture.width, picture.height)) {
        ApplyZoom(true);
    }
}

void PlaybackAttachment::OnFlip() {
    m_zoom.OnFlip();
    for (int pane = 1; pane < kPaneCount; ++pane) {
        m_state.setPaneFlip(pane, m_zoom.paneFlip(pane));
    }
}

}  // namespace kestro
