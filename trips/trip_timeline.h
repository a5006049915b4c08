// A trip's timeline: its recordings played one after another without a gap, in channel-0
// frames. Maps a choice made on the whole trip, a fix of the trip's route on the map or a
// point of a graph's time axis, to the recording of the trip and the frame to seek to.
// Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestro {

// One recording of a trip, in trip order.
struct TripFileSpan {
    int frames = 0;  // its channel-0 frames; a recording without frames cannot be sought into
    // The frame at which each of its route fixes is shown, in route order (the stamp of the
    // fix's text record). The trip's route is the fixes of its recordings one after another.
    std::vector<int> fixFrames;
};

struct TripSeekTarget {
    int file = 0;   // index into the trip's recordings
    int frame = 0;  // frame of that recording, 0 .. frames - 1

    friend bool operator==(const TripSeekTarget&, const TripSeekTarget&) = default;
};

// Frames of the whole trip.
int64_t TripFrameCount(std::span<const TripFileSpan> files);

// Frame `tripFrame` of the trip: the recording that holds it and its frame there. Before
// the start gives the first frame, at or past the end the last one. Nothing when no
// recording has frames.
std::optional<TripSeekTarget> SeekTargetOfTripFrame(std::span<const TripFileSpan> files,
                                                    int64_t tripFrame);

// Fix `fixIndex` of the trip's route (0-based): its recording and the frame it is shown at
// (kept inside the recording). Nothing for an index outside the route or a recording
// without frames.
std::optional<TripSeekTarget> SeekTargetOfFix(std::span<const TripFileSpan> files, int fixIndex);

// A click at `x` on a graph whose time axis runs over the whole trip from `x0` (its first
// frame) for `axisWidth` pixels (its end): the frame at that point of the axis, clamped to
// the axis. Nothing for an axis without width or a trip without frames.
std::optional<TripSeekTarget> SeekTargetOfGraphX(std::span<const TripFileSpan> files, int x, int x0,
                                                 int axisWidth);

// The trip frame of a recording's frame (the inverse, for the position shown on the trip).
int64_t TripFrameOf(std::span<const TripFileSpan> files, const TripSeekTarget& target);

}  // namespace kestro
