// Attaches the speed and G-sensor display and the map to the main view: the view owns this
// object, which owns the graph painter, the map host and the second map window (children of
// the view), the speed unit setting in the profile and the TelemetryDisplay. It follows what
// is playing (the view's NowPlaying: a new recording, the frames shown, the trip), fills the
// view's entries of the graph refresh, the graph and unit commands and the map timer, places
// the map on every layout, hands map-column presses to the map host, and answers the
// display's questions to the window (TelemetryHost). The logic stays in the display and the
// map host; this is routing only.
//
// While the seek slider spans a trip (NowPlaying::Trip) the map shows the trip's
// whole route with its event fixes and the car at the fix of the frame playing, the speed
// and G graphs the readings of the whole trip with a mark at the frame playing, the elapsed
// time counts over the trip, and a click on the route or the graph plays from that moment.
#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

#include "app/control_ids.h"
#include "telemetry/speed_unit_setting.h"
#include "telemetry/telemetry_display.h"

namespace kestro {

class CGraphPanel;
struct TelemetryButtonFaces;
class CKestroUIView;
class PlaybackEngine;
class Profile;
class MapView;
struct ViewLayout;

class TelemetryAttachment : public QObject, public TelemetryHost {
    Q_OBJECT

  public:
    // The view's playback must be attached already. `profile` holds the speed unit.
    TelemetryAttachment(CKestroUIView& view, Profile& profile);
    ~TelemetryAttachment() override;
    TelemetryAttachment(const TelemetryAttachment&) = delete;
    TelemetryAttachment& operator=(const TelemetryAttachment&) = delete;

    // The controls have their pictures: the graph and unit buttons show their states.
    void OnInitialUpdate();

    TelemetryDisplay& display() { return *m_telemetry; }
    CGraphPanel& graph() { return *m_graph; }
    MapView& map() { return *m_map; }

    // What the playback engine asks of the graph and the map.
    void ClearGraphPanel();
    void RedrawGraph();
    void HideMapWindows();

    // TelemetryHost.
    int ClientWidth() override;
    int ClientBottom() override;
    int FrameRate() override;
    bool IsClosing() override;
    TelemetryLists Lists() override;
    int EntryDurationSec(int entry) override;
    bool TakeItemChosen() override;
    void SetElapsedText(const std::string& text) override;
    void SetSpeedText(const std::string& text) override;
    void SetScaleText(const std::string& text) override;
    void SetGSensorText(int axis, const std::string& text) override;
    void ShowGraphMode(uint8_t graphMode) override;
    void ShowSpeedUnit(uint8_t speedUnitKmh) override;
    void ShowPlayingLook() override;
    void PostSeekPosition(int frame) override;

  private:
    void FillTables();
    void Connect();
    void OnLayout(const ViewLayout& layout);
    void SetLabel(ControlId id, const std::string& text);
    void SetFaces(ControlId id, const TelemetryButtonFaces& faces);
    PlaybackEngine& Engine();
    // The trip's route (again) on the map and its readings on the graph, or the graph of
    // the recording when the trip was left.
    void ShowTripRoute();
    // A frame report: the car's fix on the trip's route and the mark on the trip's graph.
    void FollowTripFix(int frame);
    void OnRouteFixClicked(int fix);
    // A press on the view's background: on the trip's graph, that moment of the trip plays.
    void OnBackgroundPressed(QPoint point);

    CKestroUIView& m_view;
    CGraphPanel* m_graph = nullptr;  // a child of the view
    MapView* m_map = nullptr;        // a child of the view
    std::unique_ptr<ProfileSpeedUnitSetting> m_unitSetting;
    std::unique_ptr<TelemetryDisplay> m_telemetry;
    int m_frame = 0;           // of the last frame report
    int m_shownRouteFix = -1;  // the car's fix on the trip's route, -1 none shown
};

}  // namespace kestro
