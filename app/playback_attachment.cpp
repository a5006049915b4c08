#include "app/playback_attachment.h"

#include <QLabel>

#include "app/card_attachment.h"
#include "app/kestro_ui_view.h"
#include "app/notice_boxes.h"
#include "app/view_ids.h"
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
    // Until the speed and G-sensor display attaches, the frame report moves the slider.
    messages.Fill(kestro::UM_TELEMETRY, [this](intptr_t w, intptr_t) {
        PostWindowMessage(&m_view, kestro::UM_SEEK_POS, w);
    });

    auto& commands = m_view.Commands();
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
        m_state.m_selectedChannel = m_view.m_selectedChannel;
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
    if (m_view.m_hooks.hideMapDialog) {
        m_view.m_hooks.hideMapDialog();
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

void PlaybackAttachment::ShowWaitNotice(const std::string& text) {
    m_view.m_noticeText = QString::fromStdString(text);
    m_view.ShowNoticeBox();
}

void PlaybackAttachment::CloseWaitNotice() {
    m_view.Boxes().CloseNotice();
}

bool PlaybackAttachment::KoreanInterface() {
    return m_view.m_language == kLanguageKorean;
}

}  // namespace kestro
