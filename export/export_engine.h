// Runs one clip export on the calling thread (the composite mode starts helper threads of its
// own and joins them before it returns). Nothing is thrown; every failure comes back as a
// status. On any status but Ok no file of the export is left in the target folder, and files
// of the same names that were there before are untouched. An existing file of a target's
// name is replaced only with the request's replaceExisting; the recording itself never.
#pragma once

#include <cstdint>
#include <stop_token>

#include "export/export_request.h"

namespace kestro {

// A frame number past the end of every recording (35 years at 1000 frames a second): a start
// time beyond it becomes this frame, so that no time of any size overflows a frame number or
// the sound sample numbers computed from it.
inline constexpr int64_t kBeyondEveryFrame = int64_t{1} << 40;

// Frames of the range [inFrame, endFrame) of a recording at `framesPerSecond`: the frame
// at `fromSec` (the one showing at that moment) up to the last frame that starts before
// `toSec`. A start of any size beyond kBeyondEveryFrame frames is kBeyondEveryFrame, an end
// beyond it is the end of the recording. False for a negative or NaN time, an end not after
// the start, or no frame rate.
struct FrameRange {
    int64_t inFrame = 0;
    int64_t endFrame = INT64_MAX;  // exclusive; INT64_MAX: to the end of the recording
};
bool FrameRangeFor(double fromSec, double toSec, int framesPerSecond, FrameRange& range);

ExportResult RunExport(const ExportRequest& request, std::stop_token stop = {},
                       const ExportProgress& progress = {});

}  // namespace kestro
