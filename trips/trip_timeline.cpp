/*
 * Converts between positions on a whole trip and a recording index with a frame in it, by walking
 * the spans in order and subtracting or adding their frame counts. A graph pixel is first scaled
 * to a trip frame and then takes the same walk; a route fix is found by a like walk over the fix
 * counts.
 */
#include "trips/trip_timeline.h"

#include <algorithm>

namespace kestro {

int64_t TripFrameCount(std::span<const TripFileSpan> files) {
    int64_t total = 0;
    for (const TripFileSpan& file : files) {
        total += std::max(file.frames, 0);
    }
    return total;
}

std::optional<TripSeekTarget> SeekTargetOfTripFrame(std::span<const TripFileSpan> files,
                                                    int64_t tripFrame) {
    const int64_t total = TripFrameCount(files);
    if (total <= 0) {
        return std::nullopt;
    }
    int64_t frame = std::clamp<int64_t>(tripFrame, 0, total - 1);
    for (size_t i = 0; i < files.size(); ++i) {
        // A negative count is taken as zero, as in TripFrameCount, so the walk and the total
        // agree. With 300 and 200 frames, trip frame 350 leaves 50 after the first recording: file
        // 1, frame 50.
        const int frames = std::max(files[i].frames, 0);
        if (frame < frames) {
            return TripSeekTarget{static_cast<int>(i), static_cast<int>(frame)};
        }
        frame -= frames;
    }
    return std::nullopt;  // not reached: the frame is below the total
}

std::optional<TripSeekTarget> SeekTargetOfFix(std::span<const TripFileSpan> files, int fixIndex) {
    if (fixIndex < 0) {
        return std::nullopt;
    }
    size_t index = static_cast<size_t>(fixIndex);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<int>& fixes = files[i].fixFrames;
        if (index < fixes.size()) {
            // Checked before the clamp, whose upper bound would otherwise fall below its lower
            // one.
            if (files[i].frames <= 0) {
                return std::nullopt;
            }
            return TripSeekTarget{static_cast<int>(i),
                                  std::clamp(fixes[index], 0, files[i].frames - 1)};
        }
        index -= fixes.size();
    }
    return std::nullopt;
}

std::optional<TripSeekTarget> SeekTargetOfGraphX(std::span<const TripFileSpan> files, int x, int x0,
                                                 int axisWidth) {
    const int64_t total = TripFrameCount(files);
    if (axisWidth <= 0 || total <= 0) {
        return std::nullopt;
    }
    // Widened before subtracting, so extreme coordinates cannot overflow. The right end of the
    // axis yields the total itself, which SeekTargetOfTripFrame brings back to the last frame.
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(x) - x0, 0, axisWidth);
    return SeekTargetOfTripFrame(files, offset * total / axisWidth);
}

int64_t TripFrameOf(std::span<const TripFileSpan> files, const TripSeekTarget& target) {
    int64_t frame = 0;
    for (int i = 0; i < target.file && i < static_cast<int>(files.size()); ++i) {
        frame += std::max(files[i].frames, 0);
    }
    return frame + target.frame;
}

}  // namespace kestro
