/*
 * Joins the playback engine to the window. Messages, commands and timers of the view are routed to
 * the engine, and what the engine asks for in return, such as items to play, labels and panes, is
 * answered from the view, the lists, the telemetry and NowPlaying. The slider's range, spans and
 * marks take one path: NowPlaying changes, its signals run ShowSlider and ShowMarks, and these
 * write the control. Pane changes hold the output, store the new rectangles in m_state and leave
 * the rebuilding to a timer. The lists and the telemetry may be absent, so their pointers are
 * tested before use.
 */
#include "app/playback_attachment.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/notice_boxes.h"
#include "app/telemetry_attachment.h"
#include "app/view_messages.h"
#include "app/view_texts.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "controls/bitmap_button_ex.h"
#include "controls/my_slider_ctrl.h"
#include "media/engine_messages.h"
#include "media/ui/video_pane.h"

namespace kestro {

// Deletes the object where its class is complete, so that the owner of the pointer can do with a
// forward declaration.
void PlaybackAttachmentDeleter::operator()(PlaybackAttachment* attachment) const {
    delete attachment;
}

std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter> CreatePlaybackAttachment(
    CKestroUIView& view) {
    return std::unique_ptr<PlaybackAttachment, PlaybackAttachmentDeleter>(
        new PlaybackAttachment(view));
}

PlaybackAttachment::PlaybackAttachment(CKestroUIView& view) : m_view(view), m_now(view.Now()) {
    // The engine is made first, because the handlers and connections set up below call it.
    m_engine =
        std::make_unique<PlaybackEngine>(&view, view.Timers(), *this, m_state, m_presentation);
    AttachPanes();
    FillTables();
    Connect();
    // The device follows the view's volume and mute.
    view.Volume().AttachDevice([this](uint32_t word) { m_engine->SetVolume(word); });
    // Brings the device to the present volume at once instead of at the next change.
    m_engine->SetVolume(view.Volume().Word());
}

PlaybackAttachment::~PlaybackAttachment() {
    // The callback uses the engine through this object, so it is taken away before either goes.
    m_view.Volume().AttachDevice({});
    m_engine->Teardown();
    // The panes are detached only after the engine's teardown, so that it does not lose them while
    // it is still at work.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        m_presentation.DetachPane(pane);
    }
}

void PlaybackAttachment::AttachPanes() {
    std::array<PaneTarget*, kPaneCount> targets{};
    for (int pane = 0; pane < kPaneCount; ++pane) {
        // The cast gives null for a missing control or one of another type, and that pane's target
        // then stays null.
        if (auto* widget = dynamic_cast<VideoPane*>(m_view.Control(PaneControl(pane)))) {
            widget->Attach(&m_presentation, pane);
            targets[pane] = widget;
        }
    }
    m_presentation.CreatePaneRenderers(targets);
}

// Fills the view's message, command and timer tables. Handlers that have nothing to add pass the
// number and both arguments to the engine unchanged.
void PlaybackAttachment::FillTables() {
    using enum EngineMessage;
    auto& messages = m_view.Messages();
    // A new recording: the trip it belongs to first, so that the slider's range and the
    // length label are the trip's.
    messages.Fill(UM_SEEK_RESET, this, [this](intptr_t w, intptr_t l) {
        OnRecordingOpened();
        m_engine->HandleMessage(UM_SEEK_RESET, w, l);
    });
    for (const EngineMessage number :
         {UM_SEEK_POS, UM_START_READER, UM_READER_NOTE, UM_PLAYBACK_ENDED, UM_AUDIO_START,
          UM_AUDIO_KICK, UM_STEP_SHOWN, UM_NEXT_RECORDING, UM_SEEK_INTO_FAILED, UM_TEST_MODE}) {
        messages.Fill(number, this, [this, number](intptr_t w, intptr_t l) {
            m_engine->HandleMessage(number, w, l);
        });
    }
    messages.Fill(UM_START_DECODER, this, [this](intptr_t w, intptr_t l) {
        m_state.m_softwareDecode = m_view.SoftwareDecode();  // the S/W label's mode
        m_engine->HandleMessage(UM_START_DECODER, w, l);
    });
    // The lists' play requests: the list of the item to play, then the item.
    messages.Fill(ListMessage::UM_PLAY_FROM_CARD, this, [this](intptr_t w, intptr_t l) {
        // Set before the play request is passed on, because row selection and OnRecordingOpened
        // choose between card and PC list by the engine's active list.
        m_engine->SetActiveList(ActiveList::Card);
        PostWindowMessage(&m_view, UM_PLAY_ITEM, w, l);
    });
    messages.Fill(ListMessage::UM_PLAY_FROM_PC, this, [this](intptr_t w, intptr_t l) {
        m_engine->SetActiveList(ActiveList::Pc);
        PostWindowMessage(&m_view, UM_PLAY_ITEM, w, l);
    });
    // A report of a recording already left (a trip's next one plays on) is dropped there.
    messages.Fill(UM_TELEMETRY, this, [this](intptr_t w, intptr_t l) {
        m_now.ReportFrame(static_cast<int>(w), l, m_engine->recordingTag());
    });

    auto& commands = m_view.Commands();
    commands.Fill(ControlId::Flip, this, [this] { OnFlip(); });
    commands.Fill(PlaybackCommand::PlayPause, this, [this] { m_engine->PlayPause(); });
    commands.Fill(PlaybackCommand::Stop, this, [this] {
        if (CardAttachment* lists = Lists()) {
            lists->ClearPlayingRow();
        }
        // By the time the engine stops, the trip is gone, so any slider position it sets while
        // stopping is taken as a plain frame of the recording.
        m_now.Stopped();
        m_engine->Stop();
    });
    commands.Fill(PlaybackCommand::Prev, this, [this] { m_engine->Previous(); });
    commands.Fill(PlaybackCommand::Next, this, [this] { m_engine->Next(); });
    for (const PlaybackCommand skip : {PlaybackCommand::Back10, PlaybackCommand::Back5,
                                       PlaybackCommand::Forward5, PlaybackCommand::Forward10}) {
        // The command is captured by value, since the loop variable is gone when the handler runs.
        commands.Fill(skip, this, [this, skip] { m_engine->Skip(skip); });
    }
    commands.Fill(ShortcutCommand::RecordingStart, this, [this] { FromStart(); });
    commands.Fill(ShortcutCommand::FrameBack, this, [this] { m_engine->StepBack(); });
    commands.Fill(ShortcutCommand::FrameForward, this, [this] { m_engine->StepForward(); });
    commands.Fill(ShortcutCommand::ShowAllPanes, this, [this] { ShowPane(-1); });
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // These commands count channels while ShowPane takes a pane number, so kChannelPane
        // translates.
        commands.Fill(ShowChannelCommand(channel), this,
                      [this, channel] { ShowPane(kChannelPane[channel]); });
    }
    commands.Fill(PlaybackCommand::Slower, this, [this] { m_engine->Slower(); });
    commands.Fill(PlaybackCommand::Faster, this, [this] { m_engine->Faster(); });
    for (const PlaybackCommand exercise :
         {PlaybackCommand::ExerciseAll, PlaybackCommand::ExerciseSpeed,
          PlaybackCommand::ExerciseSeek}) {
        commands.Fill(exercise, this, [this, exercise] { m_engine->ExerciseCommand(exercise); });
    }

    auto& timers = m_view.TimerEntries();
    for (const EngineTimer id :
         {EngineTimer::RecreatePanes, EngineTimer::WaitWorkers, EngineTimer::StartReader,
          EngineTimer::PlayNext, EngineTimer::Resume, EngineTimer::ExerciseAll,
          EngineTimer::ExerciseSpeed, EngineTimer::ExerciseSeek}) {
        timers.Fill(id, this, [this, id] { m_engine->HandleTimer(id); });
    }
}

void PlaybackAttachment::Connect() {
    connect(&m_view, &CKestroUIView::layoutApplied, this, &PlaybackAttachment::OnLayout);
    connect(&m_view, &CKestroUIView::videoDoubleClicked, this, &PlaybackAttachment::OnDoubleClick);
    connect(&m_view, &CKestroUIView::videoRightButtonReleased, this,
            &PlaybackAttachment::OnRightButtonUp);
    connect(&m_view, &CKestroUIView::videoWheelTurned, this, &PlaybackAttachment::OnWheel);
    connect(&m_view, &CKestroUIView::seekSliderScrolled, this, &PlaybackAttachment::OnSeekSlider);
    connect(&m_now, &NowPlaying::sliderChanged, this, &PlaybackAttachment::ShowSlider);
    connect(&m_now, &NowPlaying::marksChanged, this, &PlaybackAttachment::ShowMarks);
    // Without the speed and G-sensor display the frame report only moves the slider (the
    // display does that when it is attached).
    connect(&m_now, &NowPlaying::frameShown, this, [this](int frame) {
        // Asked at each report and not once at connection time, so a display attached later takes
        // over the slider's movement.
        if (!Telemetry()) {
            PostWindowMessage(&m_view, EngineMessage::UM_SEEK_POS, frame);
        }
    });
    if (CMySliderCtrl* slider = m_view.Slider(ControlId::Seek)) {
        // The slider's own menu sets its marks: NowPlaying keeps them.
        connect(slider, &CMySliderCtrl::MarksChanged, this, [this, slider] {
            // ShowMarks clears the marks and then sets them one by one. A MarksChanged raised in
            // between would store a half-written pair, for instance an In mark without its Out
            // mark, so it is ignored while the flag is set.
            if (!m_writingMarks) {
                m_now.SetMarksAt(slider->InMark(), slider->OutMark());
            }
        });
    }
    connect(&m_view.Boxes(), &NoticeBoxes::loadingBoxShown, this,
            [this] { m_presentation.ClearPlayArea(); });
    if (QLabel* codec = m_view.Label(ControlId::Codec)) {
        codec->installEventFilter(this);
    }
}

QString PlaybackAttachment::CountersText() const {
    const PlaybackCounters counters = m_engine->counters();
    return tr("Pictures shown: %1\nDropped (late): %2\nNot decoded to catch up: %3\n"
              "Sound to picture: %4 ms")
        .arg(counters.presented)
        .arg(counters.dropped)
        .arg(counters.nonRefSkipped)
        .arg(counters.avOffset_ms, 0, 'f', 1);
}

bool PlaybackAttachment::eventFilter(QObject* watched, QEvent* event) {
    // The text is built when the tip is asked for and so shows the counters of that moment.
    // Returning true keeps the label from handling the event itself.
    if (event->type() == QEvent::ToolTip && watched == m_view.Label(ControlId::Codec)) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), CountersText(), m_view.Label(ControlId::Codec));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PlaybackAttachment::OnLayout(const ViewLayout& layout) {
    // The output waits until EngineTimer::RecreatePanes has rebuilt the panes.
    m_state.m_paused = true;
    // The view has placed the panes already, so only the copies in m_state are brought up to date.
    // MovePanes is the opposite case, where the zoom decides the places and the view has to
    // follow.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const EdgeRect& r = layout.paneRect[pane];
        m_state.setPaneRect(pane, {r.left, r.top, r.right, r.bottom});
    }
    m_state.m_selectedChannel = m_zoom.selectedChannel();
}

CardAttachment* PlaybackAttachment::Lists() const {
    return m_view.Cards();
}

TelemetryAttachment* PlaybackAttachment::Telemetry() const {
    return m_view.Telemetry();
}

// Gives no item while the list asked for is not ready: the card list has to be loaded, the PC
// listing complete. A request for the card's row 0 ignores its entry number and takes the one now
// in the first row.
std::optional<PlayItem> PlaybackAttachment::Resolve(const PlayRequest& request) {
    CardAttachment* lists = Lists();
    if (request.list == ActiveList::Card) {
        if (!lists || !lists->CardListReady()) {
            return std::nullopt;
        }
        // Row 0 plays the entry shown in the list's first row.
        const int index = request.row == 0 ? lists->FirstRowEntry() : request.entry;
        return CardPlayItem(index, lists->CardEntry(index));
    }
    if (!lists || !lists->PcListingComplete()) {
        return std::nullopt;
    }
    return FilePlayItem(request, lists->PcRowPath(request.row), lists->PcRowText(request.row));
}

const EntryPathSource& PlaybackAttachment::EntryPaths() {
    if (CardAttachment* lists = Lists()) {
        return lists->EntryPaths();
    }
    return NoEntryPaths();
}

void PlaybackAttachment::RecordingOpened(const PlayItem& item, const ChannelInfo& channels) {
    // The card entry's channels are kept (also when nothing opened), for the export and the
    // backup's channel choice.
    CardAttachment* lists = Lists();
    // A negative index is a recording without a catalogue entry, so there is nowhere to store its
    // channels. For PC files PaneContext asks the engine for them instead.
    if (lists && item.entryIndex >= 0) {
        lists->StoreEntryChannels(item.entryIndex, channels);
    }
}

// Without the lists the result is false and both output arguments keep the values the caller gave
// them.
bool PlaybackAttachment::SelectFirstSelectedRow(int& row, intptr_t& rowData) {
    CardAttachment* lists = Lists();
    if (!lists) {
        return false;
    }
    return m_engine->activeList() == ActiveList::Card
               ? lists->SelectFirstSelectedRow(row, rowData)
               : lists->SelectFirstSelectedPcRow(row, rowData);
}

intptr_t PlaybackAttachment::RowData(ActiveList list, int row) {
    CardAttachment* lists = Lists();
    if (!lists) {
        return 0;
    }
    return list == ActiveList::Card ? lists->RowData(row) : lists->PcRowData(row);
}

int PlaybackAttachment::CatalogueEntryCount() {
    return Lists() ? Lists()->CatalogueEntryCount() : 0;
}

// Also hides: a slot of 0 means the recording lacks that channel, and its pane goes. A pane that
// no channel maps to is left as it is.
void PlaybackAttachment::ShowChannelPanes(const ChannelInfo& channels) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (QWidget* pane = m_view.Control(PaneControl(kChannelPane[channel]))) {
            pane->setVisible(channels.slot[channel] != 0);
        }
    }
}

void PlaybackAttachment::HideAllPanes() {
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (QWidget* widget = m_view.Control(PaneControl(pane))) {
            widget->hide();
        }
    }
}

void PlaybackAttachment::RecreatePaneRenderers() {
    m_presentation.RecreatePaneRenderers();
}

void PlaybackAttachment::HideMapWindows() {
    if (TelemetryAttachment* telemetry = Telemetry()) {
        telemetry->HideMapWindows();
    }
}

void PlaybackAttachment::ClearGraphPanel() {
    if (TelemetryAttachment* telemetry = Telemetry()) {
        telemetry->ClearGraphPanel();
    }
}

void PlaybackAttachment::RedrawGraph() {
    if (TelemetryAttachment* telemetry = Telemetry()) {
        telemetry->RedrawGraph();
    }
}

// The label is not written here. NowPlaying stores the text and signals sliderChanged, and
// ShowSlider then writes either this text or the trip's length. SetSeekRange works the same way,
// so the engine can go on reporting single recordings while a whole trip is shown.
void PlaybackAttachment::SetLengthLabel(const std::string& text) {
    m_now.SetRecordingLengthText(text);
}

void PlaybackAttachment::SetTitleLabel(const std::string& text) {
    if (QLabel* label = m_view.Label(ControlId::Title)) {
        label->setText(QString::fromStdString(text));
    }
}

void PlaybackAttachment::ShowVideoCodec(AVCodecID codec) {
    // H.265 recordings say so; the decoder takes every other codec as H.264.
    if (QLabel* label = m_view.Label(ControlId::Codec)) {
        label->setText(codec == AV_CODEC_ID_HEVC ? QStringLiteral("H265") : QStringLiteral("H264"));
    }
}

void PlaybackAttachment::SetSpeedLabel(const std::string& text) {
    if (QLabel* label = m_view.Label(ControlId::PlaySpeed)) {
        label->setText(QString::fromStdString(text));
    }
}

void PlaybackAttachment::SetSeekRange(int maximum) {
    m_now.SetRecordingRange(maximum);
}

// Takes a frame of the playing recording and moves the handle to its place on the slider. In a
// trip whose current recording starts at trip frame 900, frame 30 puts the handle at 930; outside
// a trip it goes to 30.
void PlaybackAttachment::SetSeekPosition(int position) {
    m_now.SetSliderFrame(position);
    if (CMySliderCtrl* slider = m_view.Slider(ControlId::Seek)) {
        slider->SetPos(m_now.SliderPosition());
    }
}

// ---- What is playing on the slider ----------------------------------------------------------

void PlaybackAttachment::OnRecordingOpened() {
    const ActiveList list = m_engine->activeList();
    // The row is the one NowPlaying already holds from the play request, as only the entry is read
    // from the engine here. A PC file gets entry -1 whatever the engine's current entry is.
    const PlayingItem item{list, m_now.Item().row,
                           list == ActiveList::Card ? m_engine->currentEntry() : -1};
    // The timeline follows the trip of a recording played from the card list's trips view.
    CardAttachment* lists = Lists();
    // Left untouched for a PC file or outside the trips view, and the recording is then not
    // followed as part of a trip.
    TripPlan trip;
    if (lists && list == ActiveList::Card && lists->CardPanel().TripView()) {
        trip = lists->Catalogue().TripPlanOf(item.entry);
    }
    m_now.RecordingOpened(item, m_engine->frameRate(), trip);
}

void PlaybackAttachment::ShowSlider() {
    if (CMySliderCtrl* slider = m_view.Slider(ControlId::Seek)) {
        slider->SetSpans(m_now.SliderSpans());
        slider->SetRange(0, m_now.SliderMaximum());
        // In a trip, reading more recordings can shift the place of the current frame, so the
        // handle is set again. During a drag it is left alone, or it would be pulled from under
        // the pointer. Outside a trip the position is the frame itself and does not depend on the
        // range.
        if (m_now.Trip().Active() && !slider->IsDragging()) {
            slider->SetPos(m_now.SliderPosition());
        }
        ShowMarks();  // the range may have moved them
    }
    if (QLabel* label = m_view.Label(ControlId::Duration)) {
        label->setText(QString::fromStdString(m_now.LengthText()));
    }
}

void PlaybackAttachment::ShowMarks() {
    CMySliderCtrl* slider = m_view.Slider(ControlId::Seek);
    if (!slider) {
        return;
    }
    const std::optional<int> in = m_now.InMarkPosition();
    const std::optional<int> out = m_now.OutMarkPosition();
    // Stops here when the slider already shows these marks, which also ends the round trip of a
    // change made in the slider's own menu.
    if (slider->InMark() == in && slider->OutMark() == out) {
        return;
    }
    m_writingMarks = true;
    // Cleared first, because an empty mark is not written below and its old place would otherwise
    // stay on the slider.
    slider->ClearMarks();
    if (in) {
        slider->SetInMark(*in);
    }
    if (out) {
        slider->SetOutMark(*out);
    }
    m_writingMarks = false;
}

// Outside a trip the position is a frame and goes straight to the engine. In a trip it is first
// resolved to a recording and a frame in it, and a position that no recording holds is dropped.
void PlaybackAttachment::OnSeekSlider(int code, int position) {
    if (!m_now.Trip().Active()) {
        m_engine->SeekSlider(position);
        return;
    }
    const std::optional<TripEntryTarget> target = m_now.TargetOfSliderPosition(position);
    if (!target) {
        return;
    }
    // Dragging from the first recording across the second to the third would otherwise open the
    // second on the way. Positions within the current recording still seek during the drag, so the
    // picture follows the handle there.
    if (target->entry != m_engine->currentEntry() && code == CMySliderCtrl::SB_THUMBTRACK &&
        SeekSliderDragging()) {
        return;  // another recording is opened where the drag ends
    }
    SeekTrip(*target);
}

// Tries three ways in turn: a seek inside the current recording, a change into another one without
// a stop, and a fresh play request. The current recording takes the later ways too when it is not
// playing, since there is nothing running to seek in.
void PlaybackAttachment::SeekTrip(const TripEntryTarget& target) {
    if (target.entry == m_engine->currentEntry() && m_engine->playing()) {
        SetSeekPosition(target.frame);
        m_engine->SeekSlider(target.frame);
        return;
    }
    CardAttachment* lists = Lists();
    const int row = lists ? lists->RowOfEntry(target.entry) : -1;
    // The engine is given a row as well as an entry, so a recording that the list does not show
    // now cannot be reached.
    if (row < 0) {
        return;
    }
    if (CMySliderCtrl* slider = m_view.Slider(ControlId::Seek)) {
        // The handle is moved here directly, because SetSeekPosition would count the frame from
        // the recording still playing. A negative result, for an entry that the timeline does not
        // hold, is clamped to 0.
        const int64_t tripFrame = m_now.Trip().PositionOf(target.entry, target.frame);
        slider->SetPos(static_cast<int>(std::clamp<int64_t>(tripFrame, 0, INT_MAX)));
    }
    // Playing goes on in the other recording without a stop where it can, else a play
    // request starts it afresh.
    if (!m_engine->SeekIntoRecording(row, target.entry, target.frame)) {
        m_engine->PlayEntryFrom(row, target.entry, target.frame);
    }
}

bool PlaybackAttachment::SeekSliderDragging() {
    CMySliderCtrl* slider = m_view.Slider(ControlId::Seek);
    return slider && slider->IsDragging();
}

void PlaybackAttachment::ShowPlayFace(bool playing) {
    if (CBitmapButtonEx* button = m_view.Button(ControlId::Play)) {
        // Playing shows the pause faces, paused the play faces.
        button->LoadBitmaps(playing ? Picture::PauseNormal : Picture::PlayNormal,
                            playing ? Picture::PausePressed : Picture::PlayPressed);
        button->SetHoverBitmap(playing ? Picture::PausePressed : Picture::PlayPressed);
        button->update();
    }
}

std::optional<PlaybackSource::NextInTrip> PlaybackAttachment::NextTripRecording() {
    // The trip's next recording, when the list plays it next anyway (its next row).
    CardAttachment* lists = Lists();
    if (!lists || !m_now.Trip().Active() || m_engine->activeList() != ActiveList::Card) {
        return std::nullopt;
    }
    const std::vector<int>& entries = m_now.Trip().Entries();
    // With trip entries 4, 5 and 6 and 5 playing, 6 is offered, but only if it also stands in the
    // list's next row. With 6 playing there is no successor, and the test for the end comes before
    // the next element is read.
    const auto playing = std::find(entries.begin(), entries.end(), m_engine->currentEntry());
    if (playing == entries.end() || playing + 1 == entries.end()) {
        return std::nullopt;
    }
    const int row = lists->NextRowIfEntry(*(playing + 1));
    if (row < 0) {
        return std::nullopt;
    }
    return NextInTrip{row, *(playing + 1)};
}

void PlaybackAttachment::FollowNextRecording(int row, int entry) {
    // The card list marks the row it plays on into (it follows recordingChanged).
    m_now.NextRecordingTaken({ActiveList::Card, row, entry});
}

void PlaybackAttachment::ShowWaitNotice() {
    m_view.ShowNotice(ViewTexts::PleaseWait());
}

void PlaybackAttachment::CloseWaitNotice() {
    m_view.Boxes().CloseNotice();
}

// ---- Video area: enlargement, zoom, flip ----------------------------------------------------

PaneRect PlaybackAttachment::VideoArea() const {
    const EdgeRect& area = m_view.VideoArea();
    return {area.left, area.top, area.right, area.bottom};
}

std::array<PaneRect, kPaneCount> PlaybackAttachment::ShownPanes() const {
    std::array<PaneRect, kPaneCount> panes{};
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const EdgeRect& r = m_view.CurrentLayout().paneRect[pane];
        panes[pane] = {r.left, r.top, r.right, r.bottom};
    }
    return panes;
}

void PlaybackAttachment::MovePanes() {
    // One set of rectangles goes to both the widgets and m_state, so the drawing and the windows
    // agree on each pane's place.
    const std::array<PaneRect, kPaneCount> panes = m_zoom.PaneLayout(VideoArea());
    std::array<EdgeRect, kPaneCount> placed;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const PaneRect& r = panes[pane];
        placed[pane] = {r.left, r.top, r.right, r.bottom};
        m_state.setPaneRect(pane, r);
    }
    m_view.PlacePanes(placed);
    m_state.m_selectedChannel = m_zoom.selectedChannel();
    // Starting the 100 ms wait afresh lets several quick changes end in a single rebuild after the
    // last one. The callers set m_paused beforehand, which holds the output until then.
    m_view.Timers().KillTimer(EngineTimer::RecreatePanes);
    m_view.Timers().SetTimer(EngineTimer::RecreatePanes, 100);
}

void PlaybackAttachment::ApplyZoom(bool showPercent) {
    m_state.setZoom(m_zoom.zoomActive(), m_zoom.zoomRect());
    if (!showPercent) {
        return;
    }
    if (QLabel* label = m_view.Label(ControlId::Zoom)) {
        label->setText(QString::fromStdString(m_zoom.PercentText()));
    }
}

DoubleClickContext PlaybackAttachment::PaneContext() {
    CardAttachment* lists = Lists();
    DoubleClickContext context;
    context.cardVideoReady = lists && lists->CardVideoReady();
    context.activeList = static_cast<int>(m_engine->activeList());
    context.pcListingComplete = lists && lists->PcListingComplete();
    // A card recording's channels come from the catalogue, a PC file's from the engine. An entry
    // for which the catalogue has no answer gets a default ChannelInfo.
    if (m_engine->activeList() == ActiveList::Card) {
        if (lists) {
            context.channels =
                lists->Catalogue().EntryChannels(m_engine->currentEntry()).value_or(ChannelInfo{});
        }
    } else {
        context.channels = m_engine->pcChannels();
    }
    return context;
}

void PlaybackAttachment::OnDoubleClick(QPoint point) {
    // Ignored and Relaid go on to the button refresh at the end, while ZoomEnded and Refused
    // return before it.
    switch (
        m_zoom.OnDoubleClick({point.x(), point.y()}, VideoArea(), ShownPanes(), PaneContext())) {
        case DoubleClickResult::Ignored:
            break;
        case DoubleClickResult::ZoomEnded:
            ApplyZoom(false);  // the label keeps the old percentage
            return;
        case DoubleClickResult::Refused:
            // The panes stay as they are, so the output is only held briefly and the Resume timer
            // is used, not the one that rebuilds the panes.
            m_state.m_paused = true;
            m_view.Timers().KillTimer(EngineTimer::Resume);
            m_view.Timers().SetTimer(EngineTimer::Resume, 100);
            return;
        case DoubleClickResult::Relaid:
            m_state.m_paused = true;
            MovePanes();
            break;
    }
    // m_state.m_paused is the short hold of the output, userPaused() the pause the user chose. The
    // button is refreshed only for the latter.
    if (m_engine->userPaused()) {
        m_engine->RefreshPlayButton();
    }
}

void PlaybackAttachment::ShowPane(int pane) {
    // A pane whose channel is absent leaves the panes as they are.
    if (m_zoom.ShowPane(pane, PaneContext()) != DoubleClickResult::Relaid) {
        return;
    }
    // Done before the panes move, so that state and label already carry the zoom of the new
    // selection when the panes are rebuilt.
    ApplyZoom(true);
    m_state.m_paused = true;
    MovePanes();
    if (m_engine->userPaused()) {
        m_engine->RefreshPlayButton();
    }
}

void PlaybackAttachment::FromStart() {
    if (!m_engine->playing()) {
        return;
    }
    // Zero is a frame of the playing recording, so in a trip the handle goes to the start of that
    // recording and not to the start of the trip.
    SetSeekPosition(0);
    m_engine->SeekSlider(0);
}

void PlaybackAttachment::OnRightButtonUp(QPoint point) {
    const int pane = m_zoom.selectedChannel();
    // The selected channel serves as a pane number. A negative one means that no single pane is
    // selected, and an empty picture size is passed on. The wheel handler does the same.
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
    // Starts at 1, so pane 0 keeps the flip state it has in m_state.
    for (int pane = 1; pane < kPaneCount; ++pane) {
        m_state.setPaneFlip(pane, m_zoom.paneFlip(pane));
    }
}

}  // namespace kestro
