/*
 * Simulates the car's drive over the whole card and derives the G-sensor's readings from it.
 * SimulateRoute steps one state through all segments at a fixed tick, so speed, position and
 * heading run on from one recording to the next. SenseMotion then turns a single sample into
 * sensor counts. Randomness comes from a stateless hash of seed, stream and index, so results
 * repeat for the same inputs and do not depend on the order of calls.
 */
#include "motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "records.h"

namespace kestro::cardgen {

namespace {

constexpr double kDt = 1.0 / kTicksPerSecond;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kMaxSpeed = 28.0;  // m/s, about 100 km/h
constexpr double kMaxAccel = 2.2;
constexpr double kMaxDecel = 3.0;
constexpr double kMaxYawRate = 4.0;  // deg/s at speed

// Noise streams of UnitNoise.
enum NoiseStream : uint64_t { kRoutePhase = 1, kStartHeading, kSensorNoise };

}  // namespace

uint64_t MixBits(uint64_t seed, uint64_t a, uint64_t b) {
    // splitmix64 finaliser over the three inputs.
    uint64_t z = seed * 0x9E3779B97F4A7C15ull ^
                 (a + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                 (b + 0x8CB92BA72F3D8DD7ull) * 0x94D049BB133111EBull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

double UnitNoise(uint64_t seed, uint64_t a, uint64_t b) {
    // The top 53 bits fit a double exactly. Scaled by 2^-52 they cover 0 up to just under 2, so
    // the result is at least -1 and below 1.
    return static_cast<double>(MixBits(seed, a, b) >> 11) * 0x1.0p-52 - 1.0;
}

std::vector<MotionSample> SimulateRoute(std::span<const MotionSegment> segments, uint64_t seed) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double phase1 = kTwoPi * UnitNoise(seed, kRoutePhase, 1);
    const double phase2 = kTwoPi * UnitNoise(seed, kRoutePhase, 2);
    const double phase3 = kTwoPi * UnitNoise(seed, kRoutePhase, 3);

    std::vector<MotionSample> out;
    MotionSample state;
    state.heading = 75.0 + 30.0 * UnitNoise(seed, kStartHeading, 0);
    state.latitude = kStartLatitude;
    state.longitude = kStartLongitude;
    int64_t tick = 0;
    for (const MotionSegment& seg : segments) {
        // tick runs on across segments and keeps the sine curves continuous, while i restarts and
        // places the stop and the brake within the segment.
        for (int i = 0; i < seg.ticks; ++i, ++tick) {
            const double t = static_cast<double>(tick) * kDt;
            if (seg.parked) {
                state.speed = 0;
                state.accel = 0;
                state.yawRate = 0;
                out.push_back(state);
                continue;
            }
            // The sum swings between -3 and 33 m/s at most; clamping turns its low stretches into
            // standstills.
            double target = 15.0 + 14.0 * std::sin(kTwoPi * t / 53.0 + phase1) +
                            4.0 * std::sin(kTwoPi * t / 17.0 + phase2);
            target = std::clamp(target, 0.0, kMaxSpeed);
            // Closes 0.6 of the speed gap per second, within limits: at 10 m/s with a target of 20
            // the raw 6.0 becomes 2.2.
            state.accel = std::clamp(0.6 * (target - state.speed), -kMaxDecel, kMaxAccel);
            if (seg.stopping && i >= seg.ticks / 2) {
                // Slows down evenly to stand still a second before the segment ends.
                const double left = std::max(0.5, (seg.ticks - i) * kDt - 1.0);
                state.accel = -state.speed / left;
            }
            // Comes after the cruise and stopping rules so that a hard brake overrides both; a
            // negative brakeTick means none.
            if (seg.brakeTick >= 0 && i >= seg.brakeTick && i < seg.brakeTick + kHardBrakeTicks) {
                state.accel = -kHardBrakeG * kStandardGravity;
            }
            // Turning fades out below 5 m/s, so a standing car does not rotate.
            state.yawRate = kMaxYawRate * std::sin(kTwoPi * t / 37.0 + phase3) *
                            std::min(1.0, state.speed / 5.0);
            // Stored before the state moves on. Each tick adds one sample, parked or not, so a
            // sample's index is its tick on the route.
            out.push_back(state);

            const double distance = state.speed * kDt;
            const double headingRad = state.heading * std::numbers::pi / 180.0;
            state.latitude += distance * std::cos(headingRad) / kMetresPerDegree;
            // A degree of longitude shrinks with the cosine of the latitude.
            state.longitude +=
                distance * std::sin(headingRad) /
                (kMetresPerDegree * std::cos(state.latitude * std::numbers::pi / 180));
            state.speed = std::max(0.0, state.speed + state.accel * kDt);
            if (seg.stopping && i >= seg.ticks / 2 && state.speed < 0.1) {
                state.speed = 0;
            }
            // fmod keeps the sign of its argument, so 360 is added first: -0.1 becomes 359.9.
            state.heading = std::fmod(state.heading + state.yawRate * kDt + 360.0, 360.0);
        }
    }
    return out;
}

SensorCounts SenseMotion(const MotionSample& m, uint64_t seed, int64_t tick) {
    const auto n = [&](uint64_t axis) {
        // Each tick owns eight noise indices and uses 0 to 6; an axis of 8 would repeat the next
        // tick's first value.
        return UnitNoise(seed, kSensorNoise, static_cast<uint64_t>(tick) * 8 + axis);
    };
    const double bumps = m.speed > 0.5 ? 0.03 : 0.0;
    // Sideways acceleration is speed times yaw rate in radians: 20 m/s at 4 deg/s is about 1.4
    // m/s², or 0.14 g.
    const double lateral =
        m.speed * (m.yawRate * std::numbers::pi / 180.0) / kStandardGravity + 0.02 * n(0);
    const double longitudinal = m.accel / kStandardGravity + 0.02 * n(1);
    // Gravity keeps this axis near 1 g even at rest; road bumps are added only while moving.
    const double vertical = 1.0 + 0.01 * n(2) + bumps * n(3);
    SensorCounts out{};
    const double accel[3] = {lateral, longitudinal, vertical};
    for (int i = 0; i < 3; ++i) {
        out.six[i] = Sensor6Count(accel[i]);
        out.three[i] = Sensor3Byte(accel[i]);
    }
    // Gyro: about two counts per deg/s around the yaw axis, a little noise on the others.
    out.six[3] = static_cast<int16_t>(kSensor6Zero + std::lround(2.0 * n(4)));
    out.six[4] = static_cast<int16_t>(kSensor6Zero + std::lround(2.0 * n(5)));
    out.six[5] = static_cast<int16_t>(kSensor6Zero + std::lround(2.0 * m.yawRate + 2.0 * n(6)));
    return out;
}

}  // namespace kestro::cardgen
