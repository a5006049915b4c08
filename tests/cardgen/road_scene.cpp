/*
 * Paints what the cameras of a simulated car see along a motion trace, and writes each picture as
 * YUV planes. RoadSceneTrack turns a frame number into a SceneFrame with the time, distance, speed
 * and heading of that moment; RoadScenePainter::Draw takes that frame and a channel. Draw paints
 * one shared RGB buffer from back to front and converts it last. Hills, road marks and roadside
 * objects are placed by compass direction or absolute distance, so successive frames show the same
 * world. ProjectGround uses the same Camera geometry to tell where a ground point lands in the
 * picture.
 */
#include "road_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kestro::cardgen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// The road across, in metres from the middle of the car's lane (right positive): our two
// lanes, a double centre line, the two oncoming lanes.
constexpr double kLaneWidth = 3.5;
constexpr double kRightEdge = kLaneWidth / 2;                // solid white
constexpr double kOurDivider = kLaneDividers_m[0];           // dashed white
constexpr double kCentreLine = kOurDivider - kLaneWidth;     // double yellow
constexpr double kOncomingDivider = kLaneDividers_m[1];      // dashed white
constexpr double kLeftEdge = kOncomingDivider - kLaneWidth;  // solid white
// The layout has to agree with the shared divider constants: the dividers lie at -1.75 and -8.75,
// the centre line at -5.25 and the edges at 1.75 and -12.25. Comparing doubles exactly works
// because these multiples of 0.25 carry no rounding error.
static_assert(kOurDivider == -kLaneWidth / 2 && kOncomingDivider == kCentreLine - kLaneWidth);
constexpr double kShoulder = 0.8;
constexpr double kLineHalfWidth = 0.08;
constexpr double kDashLength = kDashLength_m;
constexpr double kDashPeriod = kDashPeriod_m;
constexpr double kPostSpacing = 20.0;
constexpr double kPostHeight = 1.0;
constexpr double kTreeSpacing = 13.0;
constexpr double kViewRange = 160.0;  // objects further away are not drawn
constexpr double kFogRange = 260.0;
constexpr double kMaxCurvature = 1.0 / 200.0;

struct Lens {
    double yawDeg;    // 0 ahead, 180 back, -90 left, 90 right
    double horizon;   // row of the horizon, as a fraction of the height
    double focal;     // focal length, as a fraction of the width
    double height_m;  // above the road
    const char* name;
};
constexpr Lens kLenses[4] = {
    {0, 0.44, 0.55, 1.3, "CH1 FRONT"},
    {180, 0.42, 0.55, 1.1, "CH2 REAR"},
    {-90, 0.50, 0.60, 1.0, "CH3 LEFT"},
    {90, 0.50, 0.60, 1.0, "CH4 RIGHT"},
};

// A lens placed in a picture of a given size. Road points are `along` metres ahead of the
// car (behind when negative) and `across` metres right of the middle of its lane.
struct Camera {
    // Members are initialised in declaration order and the later ones read lens, so lens has to
    // stay declared first. The mask keeps the index inside kLenses.
    Camera(int channel, int width, int height)
        : lens(kLenses[channel & 3]),
          f(lens.focal * width),
          cx(width / 2.0),
          horizon(lens.horizon * height),
          cosYaw(std::cos(lens.yawDeg * kDegree)),
          sinYaw(std::sin(lens.yawDeg * kDegree)) {}
    // Distance in front of the lens, and to its right.
    double Depth(double along, double across) const { return along * cosYaw + across * sinYaw; }
    // Together with Depth this rotates road coordinates into lens coordinates. For the lens at yaw
    // 90, Depth is `across` and Right is `-along`, so what lies ahead of the car appears on the
    // left of the picture.
    double Right(double along, double across) const { return -along * sinYaw + across * cosYaw; }

    const Lens& lens;
    double f;        // focal length in pixels
    double cx;       // middle column
    double horizon;  // row of the horizon
    double cosYaw;
    double sinYaw;
};

struct Colour {
    double r, g, b;
};
constexpr Colour kSkyTop = {58, 112, 190};
constexpr Colour kSkyHorizon = {190, 212, 230};
constexpr Colour kHaze = {176, 196, 210};
constexpr Colour kHills = {96, 128, 118};
constexpr Colour kAsphalt = {88, 89, 94};
constexpr Colour kShoulderGravel = {138, 128, 108};
constexpr Colour kGrass = {84, 124, 56};
constexpr Colour kWhiteLine = {232, 232, 228};
constexpr Colour kYellowLine = {226, 182, 40};

Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The result may leave 0..255; it is cut to that range only in Clamp8, after any further mixing.
Colour Shade(Colour c, double delta) {
    return {c.r + delta, c.g + delta, c.b + delta};
}

uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
}

// floor() without a library call (the drawing runs for every pixel).
int64_t FloorToInt(double v) {
    // The cast truncates toward zero, so a negative value with a fraction needs one less: -0.5
    // casts to 0 and becomes -1. Without this step the cells on both sides of 0 would merge.
    const auto i = static_cast<int64_t>(v);
    return v < static_cast<double>(i) ? i - 1 : i;
}

// Cheap deterministic noise in [-1, 1) of two integer cells.
double CellNoise(int64_t a, int64_t b) {
    // Unsigned arithmetic makes the multiplications wrap with a defined result, also for negative
    // cell numbers.
    uint64_t h = static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(b) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // The shift leaves 53 bits, which a double holds exactly. Scaled by 2^-52 they span [0, 2),
    // and subtracting 1 centres the range.
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

// Share of a pixel of width `footprint` covered by a band of half width `halfWidth` around 0.
double Coverage(double offset, double halfWidth, double footprint, double invFootprint) {
    // A pixel centred on the band's edge gets one half: halfWidth 0.08, footprint 0.04 and offset
    // 0.08 give 0.02 / 0.04 = 0.5. invFootprint must be 1 / footprint; passing it in lets one
    // division serve all the lines of a pixel.
    return std::clamp((halfWidth + footprint / 2 - std::fabs(offset)) * invFootprint, 0.0, 1.0);
}

// Share of a pixel covered by the dashes of a dashed line, `along` metres along the road.
double DashCoverage(double along, double invFootprint) {
    // Flooring, also for a negative `along`, keeps phase in [0, kDashPeriod).
    const double phase =
        along - static_cast<double>(FloorToInt(along * (1.0 / kDashPeriod))) * kDashPeriod;
    // Distance to the nearest end of a dash: positive inside the dash, negative in the gap.
    const double edge = phase < kDashLength ? std::min(phase, kDashLength - phase)
                                            : -std::min(phase - kDashLength, kDashPeriod - phase);
    // At a dash's end the share is one half. It reaches 1 half a footprint inside the dash and 0
    // half a footprint into the gap, so the ends blend in gradually instead of jumping from pixel
    // to pixel.
    return std::clamp(0.5 + edge * invFootprint, 0.0, 1.0);
}

// The road's middle of our lane at `along` metres ahead (behind when negative), metres right.
double RoadBend(double curvature, double along) {
    // A parabola stands in for the arc: curvature 1/200 at 20 m gives 0.5 * 0.005 * 400 = 1 m. The
    // ground drawing subtracts this shift and the roadside drawing adds it; if the two differed,
    // posts and trees would drift off the verge in bends.
    return 0.5 * curvature * along * along;
}

double Curvature(const SceneFrame& frame) {
    if (frame.speedMps < 1.0) {
        return 0;
    }
    return std::clamp(frame.yawRateDps * kDegree / frame.speedMps, -kMaxCurvature, kMaxCurvature);
}

// The road surface at `lateral` metres from our lane's middle, `along` metres along the route
// (absolute, so marks stay in place on the road); `footprint` is a pixel's size there. Fine
// texture fades out where a pixel covers several of its grains.
Colour RoadSurface(double lateral, double along, double footprint) {
    const double invFootprint = 1.0 / footprint;
    Colour c;
    if (lateral > kRightEdge + kShoulder || lateral < kLeftEdge - kShoulder) {
        // Grass, mown in bands across the road's direction.
        const double band = (FloorToInt(along * (1.0 / 6.0)) & 1) != 0 ? 5.0 : -5.0;
        // The grain falls to 0 when a pixel reaches 0.2 m, a little above the 0.125 m noise cell,
        // and the noise is then not computed at all. Gravel has cells of 0.0625 m and fades out at
        // 0.1 m; asphalt has cells of 0.05 m and fades out at 0.08 m.
        const double grain = std::clamp(1.0 - footprint * 5.0, 0.0, 1.0);
        const double noise =
            grain > 0 ? CellNoise(FloorToInt(along * 8), FloorToInt(lateral * 8)) : 0.0;
        c = Shade(kGrass, band + grain * 7.0 * noise);
    } else if (lateral > kRightEdge || lateral < kLeftEdge) {
        const double grain = std::clamp(1.0 - footprint * 10.0, 0.0, 1.0);
        const double noise =
            grain > 0 ? CellNoise(FloorToInt(along * 16), FloorToInt(lateral * 16)) : 0.0;
        c = Shade(kShoulderGravel, grain * 9.0 * noise);
    } else {
        const double grain = std::clamp(1.0 - footprint * 12.5, 0.0, 1.0);
        const double noise =
            grain > 0 ? CellNoise(FloorToInt(along * 20), FloorToInt(lateral * 20)) : 0.0;
        c = Shade(kAsphalt, grain * 5.0 * noise);
    }
    // Coverage is already 0 half a footprint outside a line, so returning early beyond this reach
    // changes no pixel and only saves work.
    const double reach = kLineHalfWidth + footprint;
    const auto line = [&](double at, Colour colour, bool dashed) {
        const double offset = lateral - at;
        if (offset > reach || offset < -reach) {
            return;
        }
        double cover = Coverage(offset, kLineHalfWidth, footprint, invFootprint);
        if (dashed) {
            // The road is seen at a grazing angle: a pixel reaches further along it.
            cover *= DashCoverage(along, invFootprint * 0.25);
        }
        c = Mix(c, colour, cover);
    };
    line(kRightEdge, kWhiteLine, false);
    line(kLeftEdge, kWhiteLine, false);
    // With centres 0.12 m either side and a half width of 0.08 m, the two lines leave 0.08 m of
    // asphalt between them.
    line(kCentreLine - 0.12, kYellowLine, false);
    line(kCentreLine + 0.12, kYellowLine, false);
    line(kOurDivider, kWhiteLine, true);
    line(kOncomingDivider, kWhiteLine, true);
    return c;
}

// Glyphs of the stamp, 5 x 7, one row per byte (bit 4 is the left column).
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr;  // a space, or a character the stamp never uses
}

// A roadside object, `along` metres from the car and `lateral` metres right of our lane.
struct Thing {
    enum Kind { Post, Tree } kind;
    double along;
    double lateral;
    double size;  // trees: scale of the crown
    int shade;    // trees: colour variant
};

}  // namespace

// ---- The route --------------------------------------------------------------------------------

RoadSceneTrack::RoadSceneTrack(const RecordingPlan& plan, int fps,
                               std::span<const MotionSample> route)
    : m_plan(plan), m_fps(fps) {
    // Clamping keeps the subtraction and the subspan below within the route. A start at or past
    // its end leaves no samples, and Frame then fills in only the time.
    const size_t first = static_cast<size_t>(
        std::clamp<int64_t>(plan.firstTick, 0, static_cast<int64_t>(route.size())));
    const size_t ticks =
        std::min(route.size() - first, static_cast<size_t>(plan.seconds) * kTicksPerSecond);
    // This is a view of the caller's samples, not a copy, so the route must outlive the track.
    m_motion = route.subspan(first, ticks);
    double distance = 0;
    // Distance counts from the start of the whole route, so a recording that begins later
    // continues on the same road instead of starting again at 0.
    for (size_t i = 0; i < first; ++i) {
        distance += route[i].speed / kTicksPerSecond;  // as the route itself moves on
    }
    m_distance_m.reserve(ticks);
    for (const MotionSample& m : m_motion) {
        // Stored before the step is added: entry i is the distance at the start of tick i, which
        // Frame extends by speed times the time since then.
        m_distance_m.push_back(distance);
        distance += m.speed / kTicksPerSecond;
    }
}

SceneFrame RoadSceneTrack::Frame(int frame) const {
    SceneFrame out;
    const int second = frame / m_fps;
    out.time = AddSeconds(m_plan.start, second);
    if (m_motion.empty()) {
        return out;
    }
    // Frames fall between ticks. At 30 fps and, say, 10 ticks a second, frame 31 is tick 10.33, so
    // sample 10 is carried on for 0.033 s. Past the last sample the index stops but dt keeps
    // growing, so the car moves on at its last speed and yaw rate.
    const double tick = static_cast<double>(frame) * kTicksPerSecond / m_fps;
    const size_t index = std::min(static_cast<size_t>(tick), m_motion.size() - 1);
    const MotionSample& m = m_motion[index];
    const double dt = (tick - static_cast<double>(index)) / kTicksPerSecond;
    out.distance_m = m_distance_m[index] + m.speed * dt;
    out.speedMps = m.speed;
    out.yawRateDps = m.yawRate;
    out.headingDeg = m.heading + m.yawRate * dt;
    // The camera stamps the speed of the GPS sentence of the current second as the viewer
    // shows it: the sentence's knots (in tenths) in km/h, cut to whole km/h.
    const size_t fixTick =
        std::min(static_cast<size_t>(second) * kTicksPerSecond, m_motion.size() - 1);
    if (second >= m_plan.noFixSeconds) {
        out.stampSpeedKmh = StampSpeedKmh(m_motion[fixTick].speed);
    }
    return out;
}

std::optional<std::pair<double, double>> ProjectGround(int channel, int width, int height,
                                                       double along_m, double lateral_m) {
    const Camera camera(channel, width, height);
    // For channel 0 at 1280 x 720, f is 704 and the horizon is at 316.8. A point 10 m ahead and
    // 1.75 m right lands at x = 640 + 123.2 = 763.2 and y = 316.8 + 91.52 = 408.32. The road's
    // bend is not applied here.
    const double depth = camera.Depth(along_m, lateral_m);
    // Rejects points behind the lens as well as those so close that dividing by the depth would
    // give extreme coordinates.
    if (depth < 0.5) {
        return std::nullopt;
    }
    const double x = camera.cx + camera.f * camera.Right(along_m, lateral_m) / depth;
    const double y = camera.horizon + camera.f * camera.lens.height_m / depth;
    if (x < 0 || x >= width || y < 0 || y >= height) {
        return std::nullopt;
    }
    return std::pair(x, y);
}

int StampSpeedKmh(double speedMps) {
    // 10 m/s is 19.438 knots, rounded to 19.4; that makes 35.93 km/h and is cut to 35, although
    // the true speed is 36. Skipping the rounded knots would therefore change the stamp.
    const auto knots = static_cast<float>(
        static_cast<double>(std::llround(speedMps * 3600.0 / 1852.0 * 10.0)) / 10.0);
    return static_cast<int>(knots * 1852 / 1000);
}

// ---- Drawing ----------------------------------------------------------------------------------

RoadScenePainter::RoadScenePainter(int width, int height)
    : m_width(width), m_height(height), m_rgb(static_cast<size_t>(width) * height) {}

void RoadScenePainter::Draw(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v,
                            int vStride, int channel, const SceneFrame& frame) {
    // DrawCarBody switches on the channel and DrawStamp indexes kLenses with it, both without a
    // mask, so the wrap has to happen here.
    channel &= 3;
    // Sky and ground cover the whole buffer, so nothing of the previous picture remains. Each
    // later step paints over the earlier ones, which puts the stamp on top of the car body.
    DrawSkyAndGround(channel, frame);
    DrawRoadside(channel, frame);
    DrawCarBody(channel);
    DrawStamp(channel, frame);
    ToYuv(y, yStride, u, uStride, v, vStride);
}

void RoadScenePainter::DrawSkyAndGround(int channel, const SceneFrame& frame) {
    const Camera camera(channel, m_width, m_height);
    const Lens& lens = camera.lens;
    const double f = camera.f;
    const double cx = camera.cx;
    const double horizon = camera.horizon;
    const double curvature = Curvature(frame);

    // Per column, from the compass direction (hills and clouds stay where they are in the
    // world): the hills' top row and how cloudy that direction is.
    std::vector<double> cloudiness(m_width);
    std::vector<double> hillTop(m_width);
    // Per column, for the ground: the ray's sideways slope and its length per metre ahead.
    std::vector<double> slope(m_width);
    std::vector<double> spread(m_width);
    for (int x = 0; x < m_width; ++x) {
        slope[x] = (x + 0.5 - cx) / f;
        spread[x] = std::sqrt(1.0 + slope[x] * slope[x]);
        // Heading, lens yaw and the column's own angle add up to a compass direction. The sines
        // below take whole multiples of it, so the pattern closes without a seam at 360 degrees.
        const double az = frame.headingDeg + lens.yawDeg + std::atan((x + 0.5 - cx) / f) / kDegree;
        const double a = az * kDegree;
        cloudiness[x] = std::sin(2 * a + 0.7) * std::sin(5 * a) - 0.35;
        // The sum stays between 0.9 and 3.2 degrees, so the ridge is above the horizon in every
        // direction.
        const double elevation = 1.2 + 1.0 * (0.5 + 0.5 * std::sin(3 * a + 1.0)) +
                                 0.7 * (0.5 + 0.5 * std::sin(7 * a + 2.3)) +
                                 0.3 * std::sin(17 * a + 0.4);
        hillTop[x] = horizon - f * std::tan(elevation * kDegree);
    }

    for (int row = 0; row < m_height; ++row) {
        const double py = row + 0.5;
        if (py < horizon) {
            const double t = std::clamp(py / horizon, 0.0, 1.0);
            // Squaring t holds the top colour for longer and leaves most of the brightening to the
            // rows near the horizon.
            const Colour sky = Mix(kSkyTop, kSkyHorizon, t * t);
            const double elevation = std::atan((horizon - py) / f) / kDegree;
            // Clouds in a band of the sky, thicker higher up.
            const double band = std::clamp((elevation - 4.0) / 6.0, 0.0, 1.0) *
                                std::clamp((28.0 - elevation) / 10.0, 0.0, 1.0);
            for (int x = 0; x < m_width; ++x) {
                Colour c = sky;
                const double cloud = std::max(0.0, cloudiness[x] + 0.02 * elevation) * band;
                if (cloud > 0) {
                    c = Mix(c, Colour{238, 242, 248}, std::min(0.85, cloud * 1.6));
                }
                if (py >= hillTop[x]) {
                    // The haze grows from nothing at the foot of the hills to 0.35 at the ridge.
                    c = Mix(kHills, kHaze,
                            0.35 * (horizon - py) / std::max(1.0, horizon - hillTop[x]));
                }
                At(x, row) = {Clamp8(c.r), Clamp8(c.g), Clamp8(c.b)};
            }
            continue;
        }
        const double down = (py - horizon) / f;
        // A ray that drops `down` per metre meets the road after height / down metres. For channel
        // 0 at 1280 x 720, row 408 gives 91.7 / 704 = 0.130 and so about 10 m. The lower limit
        // covers a row centre exactly on the horizon, where the division would be by 0.
        const double forward = lens.height_m / std::max(down, 1e-4);
        const double footprint = forward / f;
        for (int x = 0; x < m_width; ++x) {
            const double right = forward * slope[x];
            // This inverts Camera's rotation: putting along and across into Depth and Right gives
            // back forward and right.
            const double along = forward * camera.cosYaw - right * camera.sinYaw;
            const double across = forward * camera.sinYaw + right * camera.cosYaw;
            const double range = forward * spread[x];
            const double lateral = across - RoadBend(curvature, along);
            Colour c = RoadSurface(lateral, frame.distance_m + along, footprint * spread[x]);
            // The share of haze rises with distance but never reaches 1: 0.2 at 65 m, one half at
            // 260 m.
            c = Mix(c, kHaze, range / (range + kFogRange));
            At(x, row) = {Clamp8(c.r), Clamp8(c.g), Clamp8(c.b)};
        }
    }
}

void RoadScenePainter::DrawRoadside(int channel, const SceneFrame& frame) {
    const Camera camera(channel, m_width, m_height);
    const Lens& lens = camera.lens;
    const double f = camera.f;
    const double cx = camera.cx;
    const double horizon = camera.horizon;
    const double curvature = Curvature(frame);

    std::vector<Thing> things;
    const auto fromK = [&](double spacing) {
        // k numbers the objects from the start of the route, so each keeps its number and place
        // while the car moves. At 1000 m and a spacing of 20 m, k runs from 42 to 58.
        return static_cast<int64_t>(std::floor((frame.distance_m - kViewRange) / spacing));
    };
    const auto toK = [&](double spacing) {
        return static_cast<int64_t>(std::ceil((frame.distance_m + kViewRange) / spacing));
    };
    for (int64_t k = fromK(kPostSpacing); k <= toK(kPostSpacing); ++k) {
        const double along = static_cast<double>(k) * kPostSpacing - frame.distance_m;
        things.push_back({Thing::Post, along, kRightEdge + kShoulder + 0.6, 1, 0});
        things.push_back(
            {Thing::Post, along + kPostSpacing / 2, kLeftEdge - kShoulder - 0.6, 1, 0});
    }
    for (int64_t k = fromK(kTreeSpacing); k <= toK(kTreeSpacing); ++k) {
        // The second argument selects a separate random value for each property of tree k, the
        // same in every frame. The jitter is at most 0.4 of the spacing, 5.2 m, so neighbouring
        // trees cannot swap places along the road.
        const double jitter = CellNoise(k, 11);
        const double along =
            (static_cast<double>(k) + 0.4 * jitter) * kTreeSpacing - frame.distance_m;
        // The noise spans [-1, 1), so this threshold puts about 65 of 100 trees on the right.
        const bool rightSide = CellNoise(k, 12) > -0.3;
        const double offset = 5.0 + 6.0 * (0.5 + 0.5 * CellNoise(k, 13));
        const double lateral =
            rightSide ? kRightEdge + kShoulder + offset : kLeftEdge - kShoulder - offset;
        // The noise terms are mapped to a size from 0.8 to 1.3 and a shade from 0 to 3, one for
        // each entry of kLeaves.
        things.push_back({Thing::Tree, along, lateral, 0.8 + 0.5 * (0.5 + 0.5 * CellNoise(k, 14)),
                          static_cast<int>(std::floor((CellNoise(k, 15) + 1.0) * 2.0))});
    }

    struct Placed {
        // Points into `things`, which must not grow once placing has begun: a reallocation would
        // leave the pointer dangling.
        const Thing* thing;
        double depth;
        double x;  // screen column of the base
    };
    std::vector<Placed> placed;
    for (const Thing& t : things) {
        const double across = t.lateral + RoadBend(curvature, t.along);
        const double depth = camera.Depth(t.along, across);
        const double right = camera.Right(t.along, across);
        // Drops what is behind the lens or so close that the division by depth would blow it up.
        if (depth < 0.8 || depth > kViewRange) {
            continue;
        }
        placed.push_back({&t, depth, cx + f * right / depth});
    }
    // Farthest first, so nearer objects are painted over those behind them.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.depth > b.depth; });

    for (const Placed& p : placed) {
        const double scale = f / p.depth;  // pixels per metre at the object
        const double ground = horizon + lens.height_m * scale;
        const double fog = p.depth / (p.depth + kFogRange);
        const auto colour = [&](Colour c) {
            const Colour m = Mix(c, kHaze, fog);
            return Rgb{Clamp8(m.r), Clamp8(m.g), Clamp8(m.b)};
        };
        if (p.thing->kind == Thing::Post) {
            // Half a pixel is the minimum because FillRect rounds both edges and a thinner post
            // could vanish. With f = 704, a post at 100 m has 0.07 * 7.04 = 0.49 and is raised to
            // 0.5.
            const double half = std::max(0.5, 0.07 * scale);
            const double top = ground - kPostHeight * scale;
            FillRect(p.x - half, top, p.x + half, ground, colour({236, 236, 232}));
            FillRect(p.x - half, top + 0.1 * scale, p.x + half, top + 0.25 * scale,
                     colour({240, 140, 30}));
        } else {
            const double s = p.thing->size;
            const double trunkHalf = std::max(0.5, 0.18 * s * scale);
            FillRect(p.x - trunkHalf, ground - 2.6 * s * scale, p.x + trunkHalf, ground,
                     colour({86, 62, 42}));
            static constexpr Colour kLeaves[4] = {
                {46, 96, 40}, {58, 110, 44}, {38, 84, 46}, {70, 112, 38}};
            const Colour leaves = kLeaves[p.thing->shade & 3];
            FillEllipse(p.x, ground - 4.2 * s * scale, 2.2 * s * scale, 2.7 * s * scale,
                        colour(leaves));
            FillEllipse(p.x - 0.6 * s * scale, ground - 4.9 * s * scale, 1.1 * s * scale,
                        1.2 * s * scale, colour(Shade(leaves, 18)));
        }
    }
}

void RoadScenePainter::DrawCarBody(int channel) {
    const double w = m_width, h = m_height;
    const Rgb body = {26, 28, 32};
    switch (channel) {
        case 0:  // the bonnet along the bottom, highest in the middle
            for (int x = 0; x < m_width; ++x) {
                // u runs from -1 at the left edge to 1 at the right, so the bonnet's top lies at
                // 0.91 of the height in the middle and drops to about 0.96 at the sides. At 720
                // rows that is row 655 and row 691.
                const double u = (x + 0.5 - w / 2) / (w / 2);
                const int top = static_cast<int>(h * (0.91 + 0.05 * u * u));
                for (int row = std::max(0, top); row < m_height; ++row) {
                    const double gloss = row == top ? 40 : 12.0 * (1.0 - u * u);
                    At(x, row) = {Clamp8(body.r + gloss), Clamp8(body.g + gloss),
                                  Clamp8(body.b + gloss)};
                }
            }
            break;
        case 1:  // the rear window's frame and the boot lid
            FillRect(0, 0, w, h * 0.05, body);
            FillRect(0, 0, w * 0.035, h, body);
            FillRect(w * 0.965, 0, w, h, body);
            FillRect(0, h * 0.88, w, h, body);
            // Painted after the lid, whose upper edge it overlaps as a lighter strip.
            FillRect(0, h * 0.88, w, h * 0.885, {70, 72, 76});
            break;
        default:  // the door below the window
            FillRect(0, h * 0.86, w, h, body);
            FillRect(0, h * 0.86, w, h * 0.866, {60, 62, 66});
            break;
    }
}

void RoadScenePainter::DrawStamp(int channel, const SceneFrame& frame) {
    // The stamp grows with the picture: 720 rows give scale 4, so glyphs are 28 pixels high and
    // the margin is 16.
    const int scale = std::max(1, m_height / 180);
    char text[64];
    char speed[16];
    if (frame.stampSpeedKmh >= 0) {
        std::snprintf(speed, sizeof speed, "%3d", frame.stampSpeedKmh);
    } else {
        // Three characters, like the padded number, so the unit after it does not shift when the
        // fix arrives.
        std::snprintf(speed, sizeof speed, "---");
    }
    const CardTime& t = frame.time;
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d  %s KM/H", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, speed);
    const int margin = 4 * scale;
    const Rgb white = {246, 246, 246};
    DrawText(margin, m_height - margin - 7 * scale, scale, text, white);
    DrawText(margin, margin, scale, kLenses[channel].name, white);
}

void RoadScenePainter::FillRect(double x0, double y0, double x1, double y1, Rgb colour) {
    // Clamped before rounding: objects right in front of a lens reach far outside the picture.
    const auto column = [&](double v) {
        // Converting a double outside the range of int is undefined, so the clamp must come first.
        // After it the value is not negative, and adding 0.5 before the cast rounds to nearest.
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(m_width)) + 0.5);
    };
    const auto row = [&](double v) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(m_height)) + 0.5);
    };
    const int left = column(x0);
    const int right = column(x1);
    const int top = row(y0);
    const int bottom = row(y1);
    // The right and bottom edges are exclusive, so rectangles that share an edge value meet
    // without a gap or an overlap.
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            At(x, y) = colour;
        }
    }
}

void RoadScenePainter::FillEllipse(double cx, double cy, double rx, double ry, Rgb colour) {
    // Both radii are divisors or factors below, so an empty ellipse is left out before dy is
    // computed.
    if (rx <= 0 || ry <= 0) {
        return;
    }
    const double h = m_height;
    const int top = static_cast<int>(std::clamp(std::floor(cy - ry), 0.0, h));
    const int bottom = static_cast<int>(std::clamp(std::ceil(cy + ry), 0.0, h));
    for (int row = top; row < bottom; ++row) {
        const double dy = (row + 0.5 - cy) / ry;
        if (dy * dy >= 1) {
            continue;
        }
        // Each row is one strip whose half width follows the circle equation: at dy = 0.6 it is
        // 0.8 of rx.
        const double half = rx * std::sqrt(1 - dy * dy);
        FillRect(cx - half, row, cx + half, row + 1, colour);
    }
}

void RoadScenePainter::DrawText(int x, int y, int scale, const char* text, Rgb colour) {
    const Rgb shadow = {12, 12, 12};
    for (int pass = 0; pass < 2; ++pass) {
        // The whole text is drawn as a shadow first and in colour second, so no glyph's shadow
        // falls on its neighbour.
        const int offset = pass == 0 ? std::max(1, scale / 2) : 0;
        int penX = x;
        // The pen advances in the loop header, so the `continue` for a character without a glyph
        // still leaves a blank of full width. Six units are five columns and one gap.
        for (const char* c = text; *c; ++c, penX += 6 * scale) {
            const Glyph* glyph = FindGlyph(*c);
            if (!glyph) {
                continue;
            }
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (glyph->rows[row] & (0x10 >> col)) {
                        const double px = penX + col * scale + offset;
                        const double py = y + row * scale + offset;
                        FillRect(px, py, px + scale, py + scale, pass == 0 ? shadow : colour);
                    }
                }
            }
        }
    }
}

void RoadScenePainter::ToYuv(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v,
                             int vStride) const {
    // BT.601, limited range, in fixed point.
    for (int row = 0; row < m_height; ++row) {
        const Rgb* src = &m_rgb[static_cast<size_t>(row) * m_width];
        uint8_t* dst = y + static_cast<ptrdiff_t>(row) * yStride;
        for (int x = 0; x < m_width; ++x) {
            // The weights sum to 220, so white gives (56100 + 128 + 4096) >> 8 = 235 and black
            // gives 16; 128 is the rounding term.
            dst[x] = static_cast<uint8_t>(
                (66 * src[x].r + 129 * src[x].g + 25 * src[x].b + 128 + (16 << 8)) >> 8);
        }
    }
    for (int row = 0; row < m_height / 2; ++row) {
        const Rgb* a = &m_rgb[static_cast<size_t>(2 * row) * m_width];
        const Rgb* b = a + m_width;
        uint8_t* du = u + static_cast<ptrdiff_t>(row) * uStride;
        uint8_t* dv = v + static_cast<ptrdiff_t>(row) * vStride;
        for (int x = 0; x < m_width / 2; ++x) {
            // One chroma sample serves a block of 2 x 2 pixels. The four values are summed without
            // dividing; the shift by 10 instead of 8 below takes out the factor of 4.
            const int r = a[2 * x].r + a[2 * x + 1].r + b[2 * x].r + b[2 * x + 1].r;
            const int g = a[2 * x].g + a[2 * x + 1].g + b[2 * x].g + b[2 * x + 1].g;
            const int bl = a[2 * x].b + a[2 * x + 1].b + b[2 * x].b + b[2 * x + 1].b;
            // The weights cancel for grey, which leaves exactly 128. The offset is added before
            // the shift and keeps the sum positive: the lowest case is -114240 + 131584 = 17344,
            // which gives 16.
            du[x] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * bl + 512 + (128 << 10)) >> 10);
            dv[x] = static_cast<uint8_t>((112 * r - 94 * g - 18 * bl + 512 + (128 << 10)) >> 10);
        }
    }
}

}  // namespace kestro::cardgen
