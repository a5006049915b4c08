// The car's journey across a whole card: one route, sampled ten times a second, from which the
// GPS sentences and G-sensor records of every recording are taken. Recordings follow each
// other without gaps, so the route continues from one file into the next.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestro::cardgen {

inline constexpr int kTicksPerSecond = 10;
inline constexpr double kStartLatitude = 37.43970;
inline constexpr double kStartLongitude = 127.17360;
inline constexpr double kStandardGravity = 9.80665;
// Deceleration and length of the hard braking in event recordings.
inline constexpr double kHardBrakeG = 1.5;
inline constexpr int kHardBrakeTicks = 3;

struct MotionSegment {
    int ticks = 0;          // length, in tenths of a second
    bool parked = false;    // the car stands still
    bool stopping = false;  // the car slows down to a stop in the second half (before parking)
    int brakeTick = -1;     // first tick of a hard braking within the segment, -1 for none
};

// State at the start of one tick.
struct MotionSample {
    double speed = 0;     // m/s
    double accel = 0;     // longitudinal, m/s^2, positive when speeding up
    double yawRate = 0;   // deg/s, positive when the heading grows (turning right)
    double heading = 0;   // degrees clockwise from north, [0, 360)
    double latitude = 0;  // degrees
    double longitude = 0;
};

// One sample per tick of all segments, in order.
std::vector<MotionSample> SimulateRoute(std::span<const MotionSegment> segments, uint64_t seed);

// What the G-sensor reads at a sample. `tick` is the sample's index on the card, for noise.
struct SensorCounts {
    int16_t six[6];    // 'N' record counts
    uint8_t three[3];  // 'M' record bytes
};
SensorCounts SenseMotion(const MotionSample& m, uint64_t seed, int64_t tick);

// Deterministic pseudo-random numbers from (seed, a, b).
uint64_t MixBits(uint64_t seed, uint64_t a, uint64_t b);
double UnitNoise(uint64_t seed, uint64_t a, uint64_t b);  // in [-1, 1)

}  // namespace kestro::cardgen
