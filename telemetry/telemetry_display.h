// The speed and G-sensor display of the main window: the elapsed time, the three G labels,
// the speed label, the graph strip (G axes or speed) and the map position, all in step with
// the frames played.
//
// The decoder thread posts UM_TELEMETRY for every channel-0 sample it plays; the window hands
// it to OnTelemetry, which shows the G-sensor and GPS entries whose stamps have been reached,
// at most one of each per frame. The reader thread appends to the recording store meanwhile:
// every read of the store (a size, one element copied out, a read index) holds the store's
// lock, which is released before anything is drawn or shown.
//
// While a trip plays as one (ShowTripGraph), the graph shows the readings of the whole trip
// instead (telemetry/trip_graph.h), with a mark at the moment playing (ShowTripPosition); the
// labels and the map still follow the recording playing.
//
// Everything here runs on the user-interface thread. TelemetryDisplay touches no widget: the
// window supplies a TelemetryHost for its labels, buttons and list states, a MapTarget and a
// GraphCanvas to draw on.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "telemetry/graph_canvas.h"
#include "telemetry/map_script.h"
#include "telemetry/trip_graph.h"

namespace kestro {

class PlaybackStore;
class SpeedUnitSetting;

// The list states the display reads (owned by the window and its two list panels).
struct TelemetryLists {
    uint8_t activeList = 0;        // m_activeList: the recording's list, 0 card, 1 PC
    uint8_t visibleTab = 0;        // m_visibleTab: 0 card list tab, 1 PC list tab
    bool cardListReady = false;    // card list's m_cardListReady
    bool listingComplete = false;  // PC list's m_listingComplete
    bool listsBusy = false;        // PC list's m_listsBusy
    bool noCard = false;           // m_noCard
    int currentItem = 0;           // m_currentItem: card entry, or the PC file's seconds
};

// The window as the display sees it. Called on the user-interface thread only.
class TelemetryHost {
  public:
    virtual ~TelemetryHost() = default;
    // The main window's client width W and bottom B.
    virtual int ClientWidth() = 0;
    virtual int ClientBottom() = 0;
    // The playing recording's frames per second (0 when unknown).
    virtual int FrameRate() = 0;
    // m_isClosing: once set, nothing is drawn.
    virtual bool IsClosing() = 0;
    virtual TelemetryLists Lists() = 0;
    // durationSec of catalogue entry `entry`, 0 when there is no such entry.
    virtual int EntryDurationSec(int entry) = 0;
    // Whether either list's m_itemChosen is set; clears both.
    virtual bool TakeItemChosen() = 0;
    // The labels: elapsed time ("%02d:%02d" played), speed ("%d" in the chosen unit), the
    // graph's scale ("0" in G-sensor mode, "100" in speed mode), G axis 0..2 ("%+01.2f").
    virtual void SetElapsedText(const std::string& text) = 0;
    virtual void SetSpeedText(const std::string& text) = 0;
    virtual void SetScaleText(const std::string& text) = 0;
    virtual void SetGSensorText(int axis, const std::string& text) = 0;
    // The graph mode button shows `graphMode` (0 G-sensor, 1 speed), the unit button
    // `speedUnitKmh` (1 km/h, 0 mph).
    virtual void ShowGraphMode(uint8_t graphMode) = 0;
    virtual void ShowSpeedUnit(uint8_t speedUnitKmh) = 0;
    // Clears m_userPaused and gives the play/pause button its playing look, repainted.
    virtual void ShowPlayingLook() = 0;
    // Posts UM_SEEK_POS with `frame` to the window.
    virtual void PostSeekPosition(int frame) = 0;
};

class TelemetryDisplay {
  public:
    // Reads the speed unit from `unitSetting`; the graph starts in G-sensor mode. The sensor
    // and text records come from `records` (the recording playing), which takes its lock for
    // each read. All must outlive the display.
    TelemetryDisplay(PlaybackStore& records, TelemetryHost& host, MapTarget& map,
                     SpeedUnitSetting& unitSetting, GraphCanvas& canvas);
    TelemetryDisplay(const TelemetryDisplay&) = delete;
    TelemetryDisplay& operator=(const TelemetryDisplay&) = delete;

    // Start-up: both buttons get the pictures of their states, the scale label its text.
    void ShowInitialState();

    // UM_TELEMETRY with frame number `frame`: returns 0 while the window is closing, else 1.
    // Posts UM_SEEK_POS at its end unless the recording has no known length.
    int OnTelemetry(int frame);
    // UM_GRAPH_REFRESH (the decoder thread starts) and the stop command: empty panel.
    void OnGraphRefresh() { DrawGraphPanel(); }
    // UM_PLAY_ITEM: the speed label back to "0"; a shown map loses its position.
    void OnPlayItem();
    // After each layout: panel and full redraw now, and once more at the next frame update.
    void OnLayout();
    // After a seek with the slider and after each skip: panel and full redraw.
    void RedrawAfterSeek();

    // The graph mode button and the unit button.
    void OnGraphModeCommand();
    void OnSpeedUnitCommand();

    // The graph over a whole trip: its readings, replacing those shown before (drawn now), and
    // the moment playing (a trip frame; the mark moves only when its x changes).
    void ShowTripGraph(TripGraphValues values);
    void ShowTripPosition(int64_t tripFrame);
    // Back to the graph of the recording playing (redrawn now); nothing when no trip is shown.
    void EndTripGraph();
    bool TripGraphShown() const { return m_tripGraph.has_value(); }
    // The trip graph's time axis when `point` lies on its panel; nothing otherwise (no trip
    // graph, or elsewhere).
    std::optional<TripGraphAxis> TripAxisAt(GraphPoint point) const;

    // Clears the panel and draws the zero line; sets the graph origin. With a trip graph, the
    // trip's readings and the mark are drawn again on it.
    void DrawGraphPanel();
    // Every stored entry before the read index, redrawn (labels untouched); nothing while a
    // trip graph is shown.
    void RedrawGSensorGraph();
    void RedrawSpeedGraph();
    // RedrawSpeedGraph in speed mode, RedrawGSensorGraph otherwise.
    void RedrawCurrentGraph();

    // State, for the window and tests.
    uint8_t graphMode() const { return m_graphMode; }
    uint8_t speedUnitKmh() const { return m_speedUnitKmh; }
    GraphPoint graphOrigin() const { return {m_graphX0, m_graphY0}; }
    GraphPoint gPrevPoint(int axis) const { return m_gPrevPoint[axis]; }
    GraphPoint speedPrevPoint() const { return m_speedPrevPoint; }
    bool speedLineStarted() const { return m_speedLineStarted != 0; }
    bool graphRelayout() const { return m_graphRelayout != 0; }

  private:
    // The span of a full redraw: samples (G, `tenPerSecond`) or seconds (speed) across the
    // panel; -1 when no redraw is to be made.
    int RedrawSpan(bool tenPerSecond);
    void GSensorStep(int frame, int samplesAcross, int width, int plotWidth, bool& listEmpty);
    void GpsStep(int frame, int seconds, int width, int plotWidth);
    void ShowScaleLabel();

    PlaybackStore& m_records;
    TelemetryHost& m_host;
    MapTarget& m_map;
    SpeedUnitSetting& m_unitSetting;
    GraphCanvas& m_canvas;

    uint8_t m_graphMode = 0;     // 0 G-sensor graph, 1 speed graph
    uint8_t m_speedUnitKmh = 1;  // 1 km/h, 0 mph
    int32_t m_graphX0 = 0;
    int32_t m_graphY0 = 0;
    std::array<GraphPoint, 3> m_gPrevPoint{};
    GraphPoint m_speedPrevPoint;
    int32_t m_speedLineStarted = 0;  // never cleared once set
    uint8_t m_graphRelayout = 0;
    std::string m_sentence;  // a sentence copied out of the store; keeps its capacity
    GraphPanel m_panel;      // as last drawn
    std::optional<TripGraphValues> m_tripGraph;  // while a trip plays as one
    int64_t m_tripFrame = -1;                    // the moment playing on it, -1 not known
};

}  // namespace kestro
