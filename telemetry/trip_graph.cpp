/*
 * Turns a trip's speed or G readings into line segments on a canvas. DrawTripGraph maps a
 * reading's frame to a column with TripGraphX and its value to a y, then feeds the points to a
 * ColumnLine, which holds one column back until a point with another x arrives. The column's state
 * lives in the ColumnLine alone, so each drawn line gets its own and must end with Flush.
 */
#include "telemetry/trip_graph.h"

#include <algorithm>

#include "telemetry/graph_geometry.h"
#include "telemetry/number_format.h"

namespace kestro {

namespace {

constexpr GraphPen kAxisPens[3] = {GraphPen::XAxis, GraphPen::YAxis, GraphPen::ZAxis};

// One line of the graph, its points given in x order. Of the points that fall into one
// column it keeps the first, the lowest, the highest and the last, and joins them in the
// order they came.
class ColumnLine {
  public:
    ColumnLine(GraphCanvas& canvas, GraphPen pen) : m_canvas(canvas), m_pen(pen) {}

    // Ties keep the earlier point, since both comparisons are strict. With y values 50, 80, 20, 60
    // in one column all four points are kept; with 50, 60, 55 the first is also the highest, so
    // three remain.
    void Add(GraphPoint point) {
        if (m_count > 0 && point.x != m_column[0].point.x) {
            Flush();
        }
        const Kept kept{m_count++, point};
        if (m_count == 1) {
            m_column = {kept, kept, kept, kept};
            return;
        }
        // Screen y grows downwards: the lowest value has the largest y.
        if (point.y > m_column[1].point.y) {
            m_column[1] = kept;
        }
        if (point.y < m_column[2].point.y) {
            m_column[2] = kept;
        }
        m_column[3] = kept;
    }

    // The line breaks: the next point is joined from `from`.
    void Break(GraphPoint from) {
        // The points collected so far belong to the line before the break, so they are drawn
        // before m_previous is replaced; the jump to `from` itself draws no segment.
        Flush();
        m_previous = from;
    }

    void Flush() {
        if (m_count == 0) {
            return;
        }
        std::sort(m_column.begin(), m_column.end(),
                  [](const Kept& a, const Kept& b) { return a.order < b.order; });
        int last = -1;
        for (const Kept& kept : m_column) {
            // One point can hold several of the four places; its copies are neighbours after the
            // sort and are drawn once.
            if (kept.order == last) {
                continue;
            }
            last = kept.order;
            // The very first point has nothing to join, so a line with a single reading and no
            // break draws nothing.
            if (m_previous) {
                m_canvas.DrawSegment({m_pen, *m_previous, kept.point});
            }
            m_previous = kept.point;
        }
        m_count = 0;
    }

  private:
    struct Kept {
        int order = 0;  // of the point within its column
        GraphPoint point;
    };

    GraphCanvas& m_canvas;
    GraphPen m_pen;
    std::optional<GraphPoint> m_previous;
    std::array<Kept, 4> m_column{};  // first, lowest, highest, last
    int m_count = 0;                 // points in the column so far
};

int SpeedInUnit(float speedKmh, uint8_t speedUnitKmh) {
    return speedUnitKmh == 0 ? TruncateToInt(speedKmh * 0.62) : TruncateToInt(speedKmh);
}

}  // namespace

TripGraphAxis TripAxisOf(const GraphPanel& panel) {
    return {panel.left, std::max(panel.right - panel.left, 0)};
}

int TripGraphX(int64_t frame, int64_t frameCount, const TripGraphAxis& axis) {
    if (frameCount <= 0 || axis.width <= 0) {
        return axis.x0;
    }
    const int64_t clamped = std::clamp<int64_t>(frame, 0, frameCount - 1);
    // Multiplying before dividing matters: clamped / frameCount alone would be 0. With x0 10,
    // width 300 and 900 frames, frame 450 gives 10 + 135000 / 900 = 160.
    return axis.x0 + static_cast<int>(clamped * axis.width / frameCount);
}

bool InGraphPanel(const GraphPanel& panel, GraphPoint point) {
    return point.x >= panel.left && point.x < panel.right && point.y >= panel.top &&
           point.y < panel.bottom;
}

void DrawTripGraph(const TripGraphValues& values, const GraphPanel& panel, uint8_t graphMode,
                   uint8_t speedUnitKmh, GraphCanvas& canvas) {
    const TripGraphAxis axis = TripAxisOf(panel);
    if (values.frameCount <= 0 || axis.width <= 0) {
        return;
    }
    // Tested here because TripGraphX clamps: readings with stray frames would otherwise pile up
    // towards an end of the axis.
    const auto inTrip = [&](int64_t frame) { return frame >= 0 && frame < values.frameCount; };
    if (graphMode == 1) {
        ColumnLine line(canvas, GraphPen::Speed);
        for (const SpeedReading& reading : values.speeds) {
            if (!inTrip(reading.frame)) {
                continue;
            }
            const int x = TripGraphX(reading.frame, values.frameCount, axis);
            if (reading.valid) {
                line.Add({x, SpeedY(SpeedInUnit(reading.speedKmh, speedUnitKmh), panel.zeroY)});
            } else {
                line.Break({x, panel.zeroY + kZeroSpeedBelow});
            }
        }
        line.Flush();
        return;
    }
    for (int a = 0; a < 3; ++a) {
        ColumnLine line(canvas, kAxisPens[a]);
        for (const GReading& reading : values.gValues) {
            if (inTrip(reading.frame)) {
                line.Add({TripGraphX(reading.frame, values.frameCount, axis),
                          GValueY(reading.g[static_cast<size_t>(a)], panel.zeroY)});
            }
        }
        line.Flush();
    }
}

GraphSegment TripPositionMark(int64_t frame, int64_t frameCount, const GraphPanel& panel) {
    const int x = TripGraphX(frame, frameCount, TripAxisOf(panel));
    return {GraphPen::Position, {x, panel.top}, {x, panel.bottom - 1}};
}

}  // namespace kestro
