// Runs one clip export on the calling thread (the composite mode starts helper threads of its
// own and joins them before it returns). Nothing is thrown; every failure comes back as a
// status. On any status but Ok no file of the export is left in the target folder, and files
// of the same names that were there before are untouched.
#pragma once

#include <cstdint>
#include <stop_token>

#include "export/export_request.h"

namespace kestro {

// Frames of the range [inFrame, endFrame) of a recording at `framesPerSecond`: the frame
// at `fromSec` (the one showing at that moment) up to the last frame that starts before
// `toSec`. False for a negative start, an end not after the start, or no frame rate.
struct FrameRange {
    int64_t inFrame = 0;
    int64_t endFrame = INT64_MAX;  // exclusive; INT64_MAX: to the end of the recording
};
bool FrameRangeFor(double fromSec, double toSec, int framesPerSecond, FrameRange& range);

ExportResult RunExport(const ExportRequest& request, std::stop_token stop = {},
                       const ExportProgress& progress = {});

}  // namespace kestro
