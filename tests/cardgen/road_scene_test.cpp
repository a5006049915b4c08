// The demo pictures against the route they are drawn from: lane marks sit where the car's
// travelled distance puts them (so they come toward the front lens and move away from the rear
// one at the recording's speed), the road runs on from one recording into the next, and the
// stamp shows the time and the speed the viewer shows for the GPS sentence of each second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "card_plan.h"
#include "motion.h"
#include "records.h"
#include "road_scene.h"

namespace kestro::cardgen {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Picture {
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
    // The brightest luma of the pixel at (x, row) and its left and right neighbours: a thin
    // far line is blended into the pixels beside it. (A row further down or up is a metre
    // nearer or further at 20 m.)
    int Brightest(double x, double row) const {
        int brightest = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = std::clamp(static_cast<int>(x) + dx, 0, kWidth - 1);
            brightest = std::max<int>(brightest, y[static_cast<size_t>(row) * kWidth + px]);
        }
        return brightest;
    }
};

Picture Draw(RoadScenePainter& painter, int channel, const SceneFrame& frame) {
    Picture p;
    painter.Draw(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, channel,
                 frame);
    return p;
}

// Checks the points of the divider beside the car's lane from 4 to 20 m away on the lens's
// side: white inside a dash, asphalt in a gap (points near a dash's end are left out).
// Returns how many points were checked.
int ExpectMarksAt(const Picture& picture, int channel, double distance_m) {
    const double direction = channel == 0 ? 1.0 : -1.0;  // front lens ahead, rear lens behind
    int checked = 0;
    for (const double lateral : {kLaneDividers_m[0]}) {
        for (double away = 4.0; away <= 20.0; away += 0.1) {
            const double along = direction * away;
            const double onRoad = distance_m + along;
            const double phase = onRoad - std::floor(onRoad / kDashPeriod_m) * kDashPeriod_m;
            const bool inDash = phase > 0.6 && phase < kDashLength_m - 0.6;
            const bool inGap = phase > kDashLength_m + 0.6 && phase < kDashPeriod_m - 0.6;
            const auto at = ProjectGround(channel, kWidth, kHeight, along, lateral);
            if (!at || (!inDash && !inGap)) {
                continue;
            }
            const int luma = picture.Brightest(at->first, at->second);
            if (inDash) {
                EXPECT_GT(luma, 180) << "channel " << channel << ", " << along << " m, lateral "
                                     << lateral << ": no mark at " << onRoad << " m";
            } else {
                EXPECT_LT(luma, 130) << "channel " << channel << ", " << along << " m, lateral "
                                     << lateral << ": a mark at " << onRoad << " m";
            }
            ++checked;
        }
    }
    return checked;
}

// The speed the viewer shows for an RMC sentence: its knots in whole km/h, cut; -1 when the
// sentence has no fix.
int ShownSpeedKmh(const std::string& sentence) {
    std::vector<std::string> fields(1);
    for (const char c : sentence) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() < 8 || fields[2] != "A") {
        return -1;
    }
    const auto knots = static_cast<float>(std::strtod(fields[7].c_str(), nullptr));
    return static_cast<int>(knots * 1852 / 1000);
}

// A card of three recordings on one route, as cardgen plans it.
struct Drive {
    Options options;
    CardPlan plan;
    std::vector<MotionSample> route;
    Drive() {
        options.outDir = "card";
        options.event = 1;
        options.drive = 2;
        options.park = 0;
        options.seconds = 4;
        plan = PlanCard(options);
        route = SimulateRoute(plan.route, options.encode.seed);
    }
};

TEST(RoadScene, LaneMarksComeTowardTheFrontLensAndMoveAwayFromTheRear) {
    RoadScenePainter painter(kWidth, kHeight);
    // A straight road at assorted distances, then consecutive frames of a real route.
    std::vector<SceneFrame> frames;
    for (const double distance : {0.0, 0.4, 3.7, 100.25, 12345.6}) {
        SceneFrame frame;
        frame.distance_m = distance;
        frame.speedMps = 20;
        frames.push_back(frame);
    }
    const Drive drive;
    const RecordingPlan& recording = drive.plan.recordings[1];
    const RoadSceneTrack track(recording, drive.options.encode.fps, drive.route);
    for (const int f : {45, 46, 47}) {
        SceneFrame frame = track.Frame(f);
        frame.yawRateDps = 0;  // a straight road, so the marks' places are known
        frames.push_back(frame);
    }
    ASSERT_GT(frames[6].distance_m, frames[5].distance_m);  // the car moves
    for (const SceneFrame& frame : frames) {
        for (const int channel : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "at " << frame.distance_m << " m");
            EXPECT_GT(ExpectMarksAt(Draw(painter, channel, frame), channel, frame.distance_m), 60);
        }
    }
}

TEST(RoadScene, TheRoadRunsOnIntoTheNextRecordingAndTheStampFollowsTheGpsSentences) {
    const Drive drive;
    const int fps = drive.options.encode.fps;
    double lastEnd = 0;
    ASSERT_EQ(drive.plan.recordings.size(), 3u);
    for (size_t r = 0; r < drive.plan.recordings.size(); ++r) {
        const RecordingPlan& recording = drive.plan.recordings[r];
        SCOPED_TRACE(recording.path.string());
        const RoadSceneTrack track(recording, fps, drive.route);
        const int frames = recording.seconds * fps;
        // The first picture continues where the previous recording's last one was heading.
        EXPECT_NEAR(track.Frame(0).distance_m, lastEnd, 1e-9);
        lastEnd = track.Frame(frames).distance_m;
        for (int f = 0; f < frames; ++f) {
            const SceneFrame frame = track.Frame(f);
            const SceneFrame next = track.Frame(f + 1);
            const MotionSample& now = drive.route[recording.firstTick + f * kTicksPerSecond / fps];
            EXPECT_NEAR(next.distance_m - frame.distance_m, now.speed / fps, 1e-9) << f;
            const int second = f / fps;
            EXPECT_EQ(frame.time.second, (recording.start.second + second) % 60);
            const MotionSample& gps = drive.route[recording.firstTick + second * kTicksPerSecond];
            RmcFix fix;  // the recording's sentence of that second
            fix.valid = second >= recording.noFixSeconds;
            fix.utc = AddSeconds(recording.start, second);
            fix.latitude = gps.latitude;
            fix.longitude = gps.longitude;
            fix.speedKnots = gps.speed * 3600.0 / 1852.0;
            fix.courseDegrees = gps.heading;
            EXPECT_EQ(frame.stampSpeedKmh, ShownSpeedKmh(FormatRmcSentence(fix))) << f;
        }
    }
    EXPECT_EQ(drive.plan.recordings[2].noFixSeconds, 2);  // the "---" case is covered
}

}  // namespace
}  // namespace kestro::cardgen
