// The demo card's pictures: what the camera's lenses see from the car on the card's route,
// drawn frame by frame, so the viewer's demo, its screenshots and its manual show a drive
// rather than test patterns (the tests keep the patterns of test_pattern.h).
//
// A two-lane road under a sky, with dashed lane marks, edge lines, roadside posts every 20 m
// and trees, moving past at the route's speed and bending with its yaw rate; hills on the
// horizon turn with the heading. Channel 0 looks ahead (marks and posts come toward the
// viewer), channel 1 looks back (they move away), channels 2 and 3 look out of the left and
// right windows (they pass sideways). The camera's stamp sits in the bottom-left corner: date,
// time and the GPS speed of the current second as the viewer shows it ("---" without a fix),
// and the lens name in the top-left corner.
//
// Deterministic: the same frame gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "card_plan.h"
#include "motion.h"

namespace kestro::cardgen {

// What one frame shows.
struct SceneFrame {
    double distance_m = 0;  // along the road since the start of the card's route
    double speedMps = 0;
    double yawRateDps = 0;
    double headingDeg = 0;
    CardTime time;           // the stamp's date and time
    int stampSpeedKmh = -1;  // the stamp's speed; -1 without a GPS fix
};

// The frames of one recording, from its part of the card's route.
class RoadSceneTrack {
  public:
    RoadSceneTrack(const RecordingPlan& plan, int fps, std::span<const MotionSample> route);
    SceneFrame Frame(int frame) const;

  private:
    const RecordingPlan& m_plan;
    int m_fps;
    std::span<const MotionSample> m_motion;  // the recording's ticks
    std::vector<double> m_distance_m;        // at the start of each of those ticks
};

// Lane marks: a dash of `kDashLength_m` every `kDashPeriod_m` along the road, starting at the
// start of the card's route, on the lines at `kLaneDividers_m` metres right of the middle of
// the car's lane (the car drives in the right-hand lane of two).
inline constexpr double kDashLength_m = 3.0;
inline constexpr double kDashPeriod_m = 8.0;
inline constexpr double kLaneDividers_m[2] = {-1.75, -8.75};

// Where channel's lens sees the road point `along_m` ahead of the car (behind when negative)
// and `lateral_m` right of the middle of its lane, on a straight road, in a picture of
// width x height: (column, row), or nothing outside the picture.
std::optional<std::pair<double, double>> ProjectGround(int channel, int width, int height,
                                                       double along_m, double lateral_m);

// The speed a GPS sentence of `speedMps` shows in whole km/h: knots in tenths, as the sentence
// carries them, in km/h and cut (as the viewer shows it).
int StampSpeedKmh(double speedMps);

// Draws frames of one picture size; keeps its work buffer between frames.
class RoadScenePainter {
  public:
    RoadScenePainter(int width, int height);

    // `channel` 0 front, 1 rear, 2 left, 3 right. YUV 4:2:0, BT.601 limited range.
    void Draw(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride,
              int channel, const SceneFrame& frame);

  private:
    struct Rgb {
        uint8_t r, g, b;
    };
    void DrawSkyAndGround(int channel, const SceneFrame& frame);
    void DrawRoadside(int channel, const SceneFrame& frame);
    void DrawCarBody(int channel);
    void DrawStamp(int channel, const SceneFrame& frame);
    void FillRect(double x0, double y0, double x1, double y1, Rgb colour);
    void FillEllipse(double cx, double cy, double rx, double ry, Rgb colour);
    void DrawText(int x, int y, int scale, const char* text, Rgb colour);
    void ToYuv(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride) const;
    Rgb& At(int x, int y) { return m_rgb[static_cast<size_t>(y) * m_width + x]; }

    int m_width;
    int m_height;
    std::vector<Rgb> m_rgb;
};

}  // namespace kestro::cardgen
