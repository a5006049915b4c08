// The speed and G graphs over a whole trip: the readings of all the trip's recordings on one
// time axis in trip frames (a recording's frames follow those of the recordings before it),
// drawn into the graph panel at once, with a mark at the moment playing. A point of the axis
// maps back to a trip frame (trips/trip_timeline.h finds its recording and frame).
//
// The axis runs over the panel's band: trip frame f lies at x0 + f * width / frames, x0 the
// panel's left edge and width its width, whatever the frame rate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "telemetry/graph_canvas.h"

namespace kestro {

// The speed of a GPS text record at the frame it is shown at. An invalid fix (status 'V')
// breaks the line: the next valid speed is joined from the level of speed 0, as in playback.
struct SpeedReading {
    int64_t frame = 0;
    float speedKmh = 0.0f;
    bool valid = false;

    friend bool operator==(const SpeedReading&, const SpeedReading&) = default;
};

// A G-sensor reading (three axes in g) at the frame it is shown at.
struct GReading {
    int64_t frame = 0;
    std::array<float, 3> g{};

    friend bool operator==(const GReading&, const GReading&) = default;
};

// A trip's readings in trip order, their frames trip frames below `frameCount`.
struct TripGraphValues {
    int64_t frameCount = 0;  // frames of the whole trip: the length of the time axis
    std::vector<SpeedReading> speeds;
    std::vector<GReading> gValues;
};

struct TripGraphAxis {
    int x0 = 0;     // x of the trip's first frame
    int width = 0;  // pixels the whole trip spans

    friend bool operator==(const TripGraphAxis&, const TripGraphAxis&) = default;
};

// The time axis over the band of `panel`.
TripGraphAxis TripAxisOf(const GraphPanel& panel);

// x of trip frame `frame` on `axis` (frames before the start at x0, at or past the end in the
// axis's last column); x0 for a trip without frames.
int TripGraphX(int64_t frame, int64_t frameCount, const TripGraphAxis& axis);

// Whether `point` lies on the band of `panel` (right and bottom edges excluded).
bool InGraphPanel(const GraphPanel& panel, GraphPoint point);

// Draws the readings of `values` over `panel` onto `canvas` (the panel itself is the
// caller's): the three G axes in G-sensor mode (`graphMode` 0), the speed in speed mode (1),
// in km/h or mph (`speedUnitKmh` 1 or 0) as playback draws it. Each column of the axis joins
// at most four of the readings that fall into it (the first, the lowest, the highest and the
// last), so a long trip draws a few segments per pixel, not one per reading.
void DrawTripGraph(const TripGraphValues& values, const GraphPanel& panel, uint8_t graphMode,
                   uint8_t speedUnitKmh, GraphCanvas& canvas);

// The mark of trip frame `frame`: a vertical line over the panel's band at its x.
GraphSegment TripPositionMark(int64_t frame, int64_t frameCount, const GraphPanel& panel);

}  // namespace kestro
