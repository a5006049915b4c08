/*
 * Plots G-sensor or speed curves and updates the text readouts and the map as playback advances.
 * OnTelemetry takes at most one sensor and one text record per call from the store, joins each to
 * the previous point and moves the read index on; the redraw methods replay the records below that
 * index. DrawGraphPanel has to run before any plotting, as it sets the panel and the origin the
 * curves use. While a trip graph is held the panel belongs to it, and the curves of the playing
 * item are not drawn.
 */
#include "telemetry/telemetry_display.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "media/playback_store.h"
#include "telemetry/graph_geometry.h"
#include "telemetry/nmea.h"
#include "telemetry/number_format.h"
#include "telemetry/speed_unit_setting.h"

namespace kestro {

namespace {

constexpr GraphPen kAxisPens[3] = {GraphPen::XAxis, GraphPen::YAxis, GraphPen::ZAxis};

// Limits a 64-bit span to the int range, so 3,000,000,000 becomes 2,147,483,647 instead of
// wrapping to a negative number.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

// The unit is reduced to 0 or 1 here because OnSpeedUnitCommand switches by comparing with 1.
TelemetryDisplay::TelemetryDisplay(PlaybackStore& records, TelemetryHost& host, MapTarget& map,
                                   SpeedUnitSetting& unitSetting, GraphCanvas& canvas)
    : m_records(records),
      m_host(host),
      m_map(map),
      m_unitSetting(unitSetting),
      m_canvas(canvas),
      m_speedUnitKmh(unitSetting.ReadSpeedUnitKmh() != 0 ? 1 : 0) {}

void TelemetryDisplay::ShowInitialState() {
    m_host.ShowGraphMode(m_graphMode);
    m_host.ShowSpeedUnit(m_speedUnitKmh);
    ShowScaleLabel();
    if (m_tripGraph && m_graphMode == 1) {
        DrawGraphPanel();  // the trip's speeds in the new unit
    }
}

void TelemetryDisplay::ShowScaleLabel() {
    m_host.SetScaleText(m_graphMode == 1 ? "100" : "0");
}

// ---------------------------------------------------------------------------------------
// Panel and full redraws

void TelemetryDisplay::DrawGraphPanel() {
    const int width = m_host.ClientWidth();
    const int bottom = m_host.ClientBottom();
    // Left, top, right, bottom and zero line, all measured from the current client size, so a
    // resize needs a new call before anything is plotted.
    m_panel = {kGraphLeft, bottom - kPanelTopAbove, width - kGraphRightMargin,
               bottom - kPanelBottomAbove, bottom - kZeroLineAbove};
    m_canvas.DrawPanel(m_panel);
    m_graphX0 = kGraphLeft;
    m_graphY0 = bottom - kZeroLineAbove;
    if (m_tripGraph) {
        DrawTripGraph(*m_tripGraph, m_panel, m_graphMode, m_speedUnitKmh, m_canvas);
        // A position given before the graph, or before this redraw, is kept in m_tripFrame and
        // marked again here; a negative one means no mark.
        if (m_tripFrame >= 0) {
            m_canvas.SetMark(TripPositionMark(m_tripFrame, m_tripGraph->frameCount, m_panel));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The graph over a trip

void TelemetryDisplay::ShowTripGraph(TripGraphValues values) {
    m_tripGraph = std::move(values);
    DrawGraphPanel();
}

// The frame is stored even without a trip graph, so ShowTripPosition may come before
// ShowTripGraph. A negative frame sets no mark now and none at the next panel draw.
void TelemetryDisplay::ShowTripPosition(int64_t tripFrame) {
    m_tripFrame = tripFrame;
    if (m_tripGraph && tripFrame >= 0) {
        m_canvas.SetMark(TripPositionMark(tripFrame, m_tripGraph->frameCount, m_panel));
    }
}

void TelemetryDisplay::EndTripGraph() {
    if (!m_tripGraph) {
        return;
    }
    // The graph must be gone before the two draws below: DrawGraphPanel would paint the trip
    // again, and RedrawCurrentGraph would return without drawing.
    m_tripGraph.reset();
    m_tripFrame = -1;
    DrawGraphPanel();
    RedrawCurrentGraph();
}

std::optional<TripGraphAxis> TelemetryDisplay::TripAxisAt(GraphPoint point) const {
    if (!m_tripGraph || !InGraphPanel(m_panel, point)) {
        return std::nullopt;
    }
    return TripAxisOf(m_panel);
}

// How many samples the panel's width stands for: ten per second for the G-sensor, one per second
// for speed. On tab 1 with a current item of 45 that is 450 or 45. A result of -1 tells the caller
// to draw nothing; otherwise it is at least 1.
int TelemetryDisplay::RedrawSpan(bool tenPerSecond) {
    const TelemetryLists lists = m_host.Lists();
    const int64_t factor = tenPerSecond ? 10 : 1;
    int64_t span = 0;
    if (lists.visibleTab == 1) {
        span = factor * lists.currentItem;
    } else if (!lists.listingComplete) {
        // This 60 and the fallback below are plain sample counts and are not multiplied by the
        // factor.
        span = 60;
    } else if (!lists.listsBusy && lists.noCard) {
        return -1;
    } else {
        span = factor * m_host.EntryDurationSec(lists.currentItem);
    }
    if (span <= 0) {
        span = 60;  // no length known: the panel spans 60
    }
    return ClampToInt(span);
}

void TelemetryDisplay::RedrawCurrentGraph() {
    if (m_graphMode == 1) {
        RedrawSpeedGraph();
    } else {
        RedrawGSensorGraph();
    }
}

void TelemetryDisplay::RedrawGSensorGraph() {
    if (m_host.IsClosing() || m_tripGraph) {
        return;
    }
    const int samplesAcross = RedrawSpan(true);
    if (samplesAcross < 0) {
        return;
    }
    const int width = m_host.ClientWidth();
    const int plotWidth = PlotWidth(width, m_host.FrameRate());
    // Only records already played are replayed. With a read index of 30, records 0 to 29 are drawn
    // and record 30 is left for GSensorStep.
    const int32_t readIndex = m_records.sensorReadIndex();
    for (int32_t i = 0; i < readIndex; ++i) {
        const std::optional<SensorRecordStore> stored = m_records.SensorAt(i);
        if (!stored) {
            break;
        }
        const SensorRecordStore& element = *stored;
        const int x = GSampleX(i, plotWidth, samplesAcross, m_graphX0);
        if (x >= width - kGraphRightMargin) {
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            const GraphPoint point{x, GValueY(GValueFromStored(element.values[a]), m_graphY0)};
            if (i > 0) {
                m_canvas.DrawSegment({kAxisPens[a], m_gPrevPoint[a], point});
            }
            // Ends up at the last point drawn, so the next segment from GSensorStep continues this
            // curve without a gap.
            m_gPrevPoint[a] = point;
        }
    }
}

void TelemetryDisplay::RedrawSpeedGraph() {
    if (m_host.IsClosing() || m_tripGraph) {
        return;
    }
    const int seconds = RedrawSpan(false);
    if (seconds < 0) {
        return;
    }
    const int width = m_host.ClientWidth();
    const int plotWidth = PlotWidth(width, m_host.FrameRate());
    const int32_t readIndex = m_records.textReadIndex();
    for (int32_t i = 0; i < readIndex; ++i) {
        std::optional<std::string> text = m_records.TextAt(i);
        if (!text) {
            break;
        }
        m_sentence = std::move(*text);
        PositionFix fix;
        ParseRmcSentence(m_sentence.c_str(), fix);
        const int speed = TruncateToInt(fix.speed_kmh);  // km/h, whatever the status
        const int x = GpsX(i, plotWidth, seconds, m_graphX0);
        if (x >= width - kGraphRightMargin) {
            // A point past the right margin is neither drawn nor remembered, so m_speedPrevPoint
            // stays at the last one inside the plot.
            continue;
        }
        const GraphPoint point{x, SpeedY(speed, m_graphY0)};
        if (i > 0) {
            m_canvas.DrawSegment({GraphPen::Speed, m_speedPrevPoint, point});
        }
        m_speedPrevPoint = point;
    }
}

void TelemetryDisplay::OnLayout() {
    DrawGraphPanel();
    RedrawCurrentGraph();
    // Asks the next OnTelemetry to draw once more and to restore the playing look.
    m_graphRelayout = 1;
}

void TelemetryDisplay::RedrawAfterSeek() {
    DrawGraphPanel();
    RedrawCurrentGraph();
}

// ---------------------------------------------------------------------------------------
// Frame update

int TelemetryDisplay::OnTelemetry(int frame) {
    if (m_host.IsClosing()) {
        return 0;
    }
    if (m_graphRelayout != 0) {
        DrawGraphPanel();
        RedrawCurrentGraph();
        m_host.ShowPlayingLook();
        m_graphRelayout = 0;
    }
    if (m_host.TakeItemChosen()) {
        DrawGraphPanel();
        RedrawCurrentGraph();
    }
    const int frameRate = m_host.FrameRate();
    m_host.SetElapsedText(FormatElapsed(frame, frameRate));

    const TelemetryLists lists = m_host.Lists();
    int seconds = 0;
    // For list 1 the current item itself is the length in seconds, and a complete listing is
    // enough to go on; the other case has to look the length up and needs the card list ready.
    if (lists.activeList == 1) {
        if (!lists.cardListReady && !lists.listingComplete) {
            return 1;
        }
        seconds = lists.currentItem;
    } else {
        if (!lists.cardListReady) {
            return 1;
        }
        seconds = m_host.EntryDurationSec(lists.currentItem);
    }
    const int64_t samplesAcross = int64_t{10} * seconds;
    if (samplesAcross <= 0 || frame <= 0) {
        return 1;  // no length known: nothing drawn, the slider stays
    }

    const int width = m_host.ClientWidth();
    const int plotWidth = PlotWidth(width, frameRate);
    bool sensorListEmpty = false;
    GSensorStep(frame, ClampToInt(samplesAcross), width, plotWidth, sensorListEmpty);
    // With no sensor records at all the GPS step is skipped too, so speed text and map stay as
    // they are.
    if (!sensorListEmpty) {
        GpsStep(frame, seconds, width, plotWidth);
    }
    m_host.PostSeekPosition(frame);
    return 1;
}

void TelemetryDisplay::GSensorStep(int frame, int samplesAcross, int width, int plotWidth,
                                   bool& listEmpty) {
    const PlaybackStore::SensorRead read = m_records.SensorAtReadIndex();
    listEmpty = read.count == 0;
    // A record stamped later than this frame is left unread: stamp 121 waits at frame 120 and is
    // tried again on the next call.
    if (!read.record || read.record->stamp > frame) {
        return;
    }
    const int32_t index = read.index;
    const SensorRecordStore& element = *read.record;
    const int x = GSampleX(index, plotWidth, samplesAcross, m_graphX0);
    if (x < width - kGraphRightMargin) {
        for (int a = 0; a < 3; ++a) {
            const float value = GValueFromStored(element.values[a]);
            m_host.SetGSensorText(a, FormatGValue(value));
            if (m_graphMode == 0 && !m_tripGraph) {
                const GraphPoint point{x, GValueY(value, m_graphY0)};
                // The first record has no predecessor; it only sets the starting points of the
                // three curves.
                if (index != 0) {
                    m_canvas.DrawSegment({kAxisPens[a], m_gPrevPoint[a], point});
                }
                m_gPrevPoint[a] = point;
            }
        }
    }
    // The index moves on even when x lay past the margin, otherwise the same record would be read
    // at each frame and block those behind it.
    m_records.SetSensorReadIndex(index + 1);
}

void TelemetryDisplay::GpsStep(int frame, int seconds, int width, int plotWidth) {
    PlaybackStore::TextRead read = m_records.TextAtReadIndex();
    if (!read.record || read.record->stamp > frame) {
        return;
    }
    const int32_t index = read.index;
    m_sentence = std::move(read.record->text);
    PositionFix fix;
    ParseRmcSentence(m_sentence.c_str(), fix);
    if (fix.status == 'A') {
        int speed = TruncateToInt(fix.speed_kmh);
        if (m_speedUnitKmh == 0) {
            // Computed from the unrounded km/h: 8.9 gives 5.518 and shows 5, whereas cutting to 8
            // first would give 4.
            speed = TruncateToInt(fix.speed_kmh * 0.62);
        }
        m_host.SetSpeedText(FormatWhole(speed));
        if (!m_map.IsMapShown()) {
            m_map.ShowMap();
        }
        m_map.RunMapScript(FormatCoordinate(fix.latitude), FormatCoordinate(fix.longitude));
        if (m_graphMode == 1 && !m_tripGraph) {
            const int x = GpsX(index, plotWidth, seconds, m_graphX0);
            if (x < width - kSpeedRightMargin) {
                const GraphPoint point{x, SpeedY(speed, m_graphY0)};
                if (index != 0) {
                    // Until a line has been started, the previous point is set to the current one,
                    // so the first segment has no length instead of coming from a point that was
                    // never plotted.
                    if (m_speedLineStarted == 0) {
                        m_speedPrevPoint = point;
                        m_speedLineStarted = 1;
                    }
                    m_canvas.DrawSegment({GraphPen::Speed, m_speedPrevPoint, point});
                }
                m_speedPrevPoint = point;
            }
        }
    } else if (fix.status == 'V' && m_graphMode == 1 && !m_tripGraph) {
        // A lost fix: the next valid point is joined from the zero-speed level.
        m_speedPrevPoint = {GpsX(index, plotWidth, seconds, m_graphX0),
                            m_graphY0 + kZeroSpeedBelow};
    }
    // A record with any status is used up here, including one that changed neither text nor map.
    m_records.SetTextReadIndex(index + 1);
}

// ---------------------------------------------------------------------------------------
// Other messages and commands

void TelemetryDisplay::OnPlayItem() {
    m_host.SetSpeedText("0");
    if (m_map.IsMapShown()) {
        m_map.RunMapScript(kMapClear, kMapClear);
    }
}

// Mode 1 is the speed graph and 0 the G-sensor graph. The mode is switched before the calls below
// because the scale label and the trip graph are both chosen by it.
void TelemetryDisplay::OnGraphModeCommand() {
    m_graphMode = m_graphMode == 1 ? 0 : 1;
    m_host.ShowGraphMode(m_graphMode);
    ShowScaleLabel();
    DrawGraphPanel();
}

void TelemetryDisplay::OnSpeedUnitCommand() {
    m_speedUnitKmh = m_speedUnitKmh == 1 ? 0 : 1;
    // Saved at once, so the choice does not depend on an orderly exit.
    m_unitSetting.WriteSpeedUnitKmh(m_speedUnitKmh);
    m_host.ShowSpeedUnit(m_speedUnitKmh);
    ShowScaleLabel();
    if (m_tripGraph && m_graphMode == 1) {
        DrawGraphPanel();  // the trip's speeds in the new unit
    }
}

}  // namespace kestro
