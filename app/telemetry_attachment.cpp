/*
 * Puts the graph and the map on the main view and routes between them, the view and the telemetry
 * display. Commands, the refresh message, the page timer and the view's signals go in to the
 * display or the map; the display's questions and label texts come back through the host methods
 * and are answered from the engine, the lists and the view. Frame reports are turned into a place
 * on the whole trip while one is active, and a press on the route or trip graph takes the opposite
 * path, ending in a seek. The view's playback attachment has to exist first, as the display is
 * built on the engine's stores.
 */
#include "app/telemetry_attachment.h"

#include <QLabel>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/now_playing.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/bitmap_button_ex.h"
#include "media/engine_messages.h"
#include "platform/window_message.h"
#include "telemetry/number_format.h"
#include "telemetry/ui/graph_panel_widget.h"
#include "telemetry/ui/map_view.h"
#include "telemetry/ui/telemetry_pictures.h"

namespace kestro {

void TelemetryAttachmentDeleter::operator()(TelemetryAttachment* attachment) const {
    delete attachment;
}

// The pointer type has its own deleter, which std::make_unique cannot supply, hence the plain new.
std::unique_ptr<TelemetryAttachment, TelemetryAttachmentDeleter> CreateTelemetryAttachment(
    CKestroUIView& view, Profile& profile) {
    return std::unique_ptr<TelemetryAttachment, TelemetryAttachmentDeleter>(
        new TelemetryAttachment(view, profile));
}

// The order matters: the display is handed the graph, the map and the unit setting by reference,
// so these exist before it, and the handlers filled in and connected afterwards use m_telemetry
// without a null check.
TelemetryAttachment::TelemetryAttachment(CKestroUIView& view, Profile& profile) : m_view(view) {
    m_graph = new CGraphPanel(&view);  // covers the view, below every control
    m_map = new MapView(&view, view.Language());
    m_map->setObjectName(QString::number(MapView::kDialogId));
    m_map->show();  // shown while the page loads
    m_unitSetting = std::make_unique<ProfileSpeedUnitSetting>(profile);
    PlaybackEngine& engine = Engine();
    m_telemetry = std::make_unique<TelemetryDisplay>(engine.stores(), *this, *m_map, *m_unitSetting,
                                                     *m_graph);
    FillTables();
    Connect();
    // If the view has its layout already, the signals that normally run these two handlers may
    // have passed before Connect, so both are run here once, in the same order.
    if (view.LayoutReady()) {
        OnInitialUpdate();
        OnLayout(view.CurrentLayout());
    }
}

TelemetryAttachment::~TelemetryAttachment() {
    // The widgets stay children of the view until it goes; the display that draws on them
    // goes now.
    m_telemetry.reset();
}

PlaybackEngine& TelemetryAttachment::Engine() {
    return m_view.Playback()->engine();
}

void TelemetryAttachment::OnInitialUpdate() {
    m_telemetry->ShowInitialState();  // the graph mode and unit buttons, the scale label
}

void TelemetryAttachment::FillTables() {
    auto& messages = m_view.Messages();
    messages.Fill(EngineMessage::UM_GRAPH_REFRESH, this,
                  [this](intptr_t, intptr_t) { m_telemetry->OnGraphRefresh(); });

    auto& commands = m_view.Commands();
    commands.Fill(ControlId::GraphMode, this, [this] { m_telemetry->OnGraphModeCommand(); });
    commands.Fill(ControlId::SpeedUnit, this, [this] { m_telemetry->OnSpeedUnitCommand(); });

    m_view.TimerEntries().Fill(ViewTimer::MapPage, this, [this] {
        // The timer keeps firing until OnPageTimer returns true; only then is it stopped.
        if (m_map->OnPageTimer()) {
            m_view.Timers().KillTimer(ViewTimer::MapPage);
        }
    });
}

void TelemetryAttachment::Connect() {
    // A new recording (a play request, or a trip's next recording playing on without a
    // stop): the display resets its speed label and clears a shown map first.
    NowPlaying& now = m_view.Now();
    connect(&now, &NowPlaying::recordingChanged, this, [this] {
        // Zeroed before anything else reads it: m_frame is combined with the current entry, so a
        // frame kept from the previous recording would give a wrong place on the trip.
        m_frame = 0;  // the next recording's frames come
        m_telemetry->OnPlayItem();
    });
    // The frame reports of the recording followed (NowPlaying drops those of one left).
    connect(&now, &NowPlaying::frameShown, this, [this](int frame) {
        // Stored before the display is told, because SetElapsedText takes the frame from m_frame
        // and not from its argument.
        m_frame = frame;
        m_telemetry->OnTelemetry(m_frame);
        FollowTripFix(m_frame);
    });
    connect(&m_view, &CKestroUIView::initialUpdateDone, this,
            &TelemetryAttachment::OnInitialUpdate);
    connect(&m_view, &CKestroUIView::mapColumnPressed, this,
            [this](QPoint point) { m_map->HandleClick(point); });
    // After the panes and the list panels (connected before): the map's place and the graph.
    connect(&m_view, &CKestroUIView::layoutApplied, this, &TelemetryAttachment::OnLayout);
    connect(&now, &NowPlaying::tripChanged, this, &TelemetryAttachment::ShowTripRoute);
    connect(m_map, &MapView::routeFixClicked, this, &TelemetryAttachment::OnRouteFixClicked);
    connect(&m_view, &CKestroUIView::backgroundPressed, this,
            &TelemetryAttachment::OnBackgroundPressed);
}

// Runs when the trip changes. The route is handed to the map whether or not the trip is active,
// while the graph switches between the trip's values and the ordinary display.
void TelemetryAttachment::ShowTripRoute() {
    const TripTimelineState& trip = m_view.Now().Trip();
    const std::vector<RoutePoint> route = trip.Route();
    m_map->SetRoute(route);
    const std::vector<int> events = trip.EventFixes();
    if (!events.empty()) {
        m_map->MarkRouteEvents(events);
    }
    // -1 equals no fix that FollowTripFix accepts, so the next one is sent to the map even if its
    // number is unchanged. Without this, fix 12 on the old route would suppress fix 12 on the new
    // one.
    m_shownRouteFix = -1;
    if (trip.Active()) {
        m_telemetry->ShowTripGraph(trip.GraphValues());
        // Places the marker from the last known frame at once, without waiting for the next frame
        // report.
        FollowTripFix(m_frame);
    } else {
        m_telemetry->EndTripGraph();
    }
}

// Moves the trip's markers to a frame of the current recording. The map is told only when the fix
// changes, the graph on every call: if frames 100 to 129 all fall on fix 7, the map gets one call
// and the graph thirty.
void TelemetryAttachment::FollowTripFix(int frame) {
    const TripTimelineState& trip = m_view.Now().Trip();
    if (!trip.Active()) {
        return;
    }
    const int fix = trip.FixAt(m_view.Now().Item().entry, frame);
    if (fix >= 0 && fix != m_shownRouteFix) {
        m_shownRouteFix = fix;
        m_map->ShowRouteFix(fix);
    }
    m_telemetry->ShowTripPosition(trip.PositionOf(m_view.Now().Item().entry, frame));
}

// A fix without a target is ignored. Otherwise SeekTrip seeks within the playing recording or
// opens the other one at that frame.
void TelemetryAttachment::OnRouteFixClicked(int fix) {
    if (const std::optional<TripEntryTarget> target = m_view.Now().Trip().TargetOfFix(fix)) {
        m_view.Playback()->SeekTrip(*target);
    }
}

// Presses outside the trip graph's axis, or with no active trip, do nothing. The axis start and
// width go along with x so that the trip can turn the pixel into a recording and frame.
void TelemetryAttachment::OnBackgroundPressed(QPoint point) {
    const TripTimelineState& trip = m_view.Now().Trip();
    const std::optional<TripGraphAxis> axis = m_telemetry->TripAxisAt({point.x(), point.y()});
    if (!axis || !trip.Active()) {
        return;
    }
    if (const std::optional<TripEntryTarget> target =
            trip.TargetOfGraphX(point.x(), axis->x0, axis->width)) {
        m_view.Playback()->SeekTrip(*target);
    }
}

void TelemetryAttachment::OnLayout(const ViewLayout& layout) {
    m_map->setGeometry(layout.mapRect);
    m_telemetry->OnLayout();
}

void TelemetryAttachment::ClearGraphPanel() {
    m_telemetry->DrawGraphPanel();
}

void TelemetryAttachment::RedrawGraph() {
    m_telemetry->RedrawCurrentGraph();
}

void TelemetryAttachment::HideMapWindows() {
    m_map->hide();
}

// ---- TelemetryHost --------------------------------------------------------------------------

int TelemetryAttachment::ClientWidth() {
    return m_view.width();
}

// Client coordinates start at 0, so the height is also the bottom edge.
int TelemetryAttachment::ClientBottom() {
    return m_view.height();
}

int TelemetryAttachment::FrameRate() {
    return Engine().frameRate();
}

bool TelemetryAttachment::IsClosing() {
    return m_view.IsClosing();
}

TelemetryLists TelemetryAttachment::Lists() {
    TelemetryLists lists;
    lists.activeList = static_cast<uint8_t>(Engine().activeList());
    lists.visibleTab = static_cast<uint8_t>(m_view.VisibleTab());
    // Holds two different things, so read activeList first: the entry number when the card list is
    // active, otherwise the file's length in seconds.
    lists.currentItem = Engine().activeList() == ActiveList::Card ? Engine().currentEntry()
                                                                  : Engine().fileLengthSec();
    // Without a card attachment these four flags keep the defaults of TelemetryLists.
    if (CardAttachment* cards = m_view.Cards()) {
        lists.cardListReady = cards->CardPanel().CardListReady();
        lists.listingComplete = cards->PcPanel().ListingComplete();
        lists.listsBusy = cards->PcPanel().ListsBusy();
        lists.noCard = cards->Cards().NoCard();
    }
    return lists;
}

// Returns 0 both without a card attachment and for an entry that is not found, so a caller cannot
// tell these from a zero duration.
int TelemetryAttachment::EntryDurationSec(int entry) {
    CardAttachment* cards = m_view.Cards();
    if (!cards) {
        return 0;
    }
    const std::optional<RecordingEntry> found = cards->CardEntry(entry);
    return found ? found->durationSec : 0;
}

// Reading consumes the choice: both panels' flags are cleared whichever was set, so a choice is
// reported once, and choices in both panels count as one.
bool TelemetryAttachment::TakeItemChosen() {
    CardAttachment* cards = m_view.Cards();
    if (!cards) {
        return false;
    }
    const bool chosen = cards->CardPanel().ItemChosen() || cards->PcPanel().ItemChosen();
    cards->CardPanel().ClearItemChosen();
    cards->PcPanel().ClearItemChosen();
    return chosen;
}

void TelemetryAttachment::SetLabel(ControlId id, const std::string& text) {
    if (QLabel* label = m_view.Label(id)) {
        label->setText(QString::fromStdString(text));
    }
}

// While a trip is active the given text is replaced by the time into the whole trip. If frame 300
// of this recording is trip frame 2100, then at 30 frames per second the label stands for 70
// seconds, not 10. A negative trip position falls back to the given text.
void TelemetryAttachment::SetElapsedText(const std::string& text) {
    const TripTimelineState& trip = m_view.Now().Trip();
    if (trip.Active()) {
        // The time played of the whole trip.
        const int64_t tripFrame = trip.PositionOf(m_view.Now().Item().entry, m_frame);
        if (tripFrame >= 0) {
            // The trip position is 64-bit; it is capped at INT_MAX before narrowing, so a huge
            // value cannot wrap to a negative one.
            SetLabel(ControlId::Elapsed,
                     FormatElapsed(static_cast<int>(std::min<int64_t>(tripFrame, INT_MAX)),
                                   Engine().frameRate()));
            return;
        }
    }
    SetLabel(ControlId::Elapsed, text);
}

void TelemetryAttachment::SetSpeedText(const std::string& text) {
    SetLabel(ControlId::SpeedValue, text);
}

void TelemetryAttachment::SetScaleText(const std::string& text) {
    SetLabel(ControlId::GraphScale, text);
}

void TelemetryAttachment::SetGSensorText(int axis, const std::string& text) {
    static constexpr ControlId kAxisLabels[] = {ControlId::GX, ControlId::GY, ControlId::GZ};
    // Axes 0, 1 and 2 index the table above; other values are dropped.
    if (axis >= 0 && axis < 3) {
        SetLabel(kAxisLabels[axis], text);
    }
}

void TelemetryAttachment::SetFaces(ControlId id, const TelemetryButtonFaces& faces) {
    if (CBitmapButtonEx* button = m_view.Button(id)) {
        ApplyButtonFaces(*button, faces);
    }
}

void TelemetryAttachment::ShowGraphMode(uint8_t graphMode) {
    SetFaces(ControlId::GraphMode, GraphModeFaces(graphMode));
}

void TelemetryAttachment::ShowSpeedUnit(uint8_t speedUnitKmh) {
    SetFaces(ControlId::SpeedUnit, SpeedUnitFaces(speedUnitKmh));
}

// Changes more than the look: the engine's user-paused state is cleared too, even when the view
// has no Play button.
void TelemetryAttachment::ShowPlayingLook() {
    Engine().ClearUserPaused();
    if (CBitmapButtonEx* button = m_view.Button(ControlId::Play)) {
        ApplyButtonFaces(*button, kPlayingFaces);
        button->update();
    }
}

// The engine is not called here; the frame travels as a message to the view, and the seek is left
// to the handler of UM_SEEK_POS.
void TelemetryAttachment::PostSeekPosition(int frame) {
    PostWindowMessage(&m_view, EngineMessage::UM_SEEK_POS, frame);
}

}  // namespace kestro
