#include "media/telemetry_stamps.h"

#include <algorithm>

namespace kestro {

namespace {

constexpr int32_t kTextStampFrames = 30;
constexpr int32_t kSensorStampFrames = 3;

}  // namespace

int32_t TelemetryStamp(SampleKind kind, size_t recordsBefore) {
    const int32_t step = kind == SampleKind::Text     ? kTextStampFrames
                         : kind == SampleKind::Sensor ? kSensorStampFrames
                                                      : 0;
    // A stamp is an int32 frame: a count past it (never a real recording) stays at the last.
    const size_t most = static_cast<size_t>(INT32_MAX / std::max(step, int32_t{1}));
    return step * static_cast<int32_t>(std::min(recordsBefore, most));
}

}  // namespace kestro
