#include "telemetry/graph_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "telemetry/number_format.h"

namespace kestro {

namespace {

// Coordinates stay within a range every painter handles; far outside any window, so
// nothing visible is clipped by it.
constexpr int kCoordinateLimit = 1 << 20;

int LimitCoordinate(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

int ScaledX(int index, int plotWidth, int across, int x0) {
    if (across == 0) {
        return LimitCoordinate(x0);  // callers never pass 0; no division by it either way
    }
    // 64-bit products: the same results as 32-bit ones wherever those do not overflow.
    const int64_t x = static_cast<int64_t>(index) * plotWidth / across + x0;
    return LimitCoordinate(x);
}

}  // namespace

int PlotWidth(int clientWidth, int frameRate) {
    return frameRate == 25 ? clientWidth - 360 : clientWidth - 496;
}

int GSampleX(int index, int plotWidth, int samplesAcross, int x0) {
    return ScaledX(index, plotWidth, samplesAcross, x0);
}

int GpsX(int index, int plotWidth, int seconds, int x0) {
    return ScaledX(index, plotWidth, seconds, x0);
}

int GValueY(float value, int y0) {
    const float scaled = 15 * value;
    return LimitCoordinate(TruncateToInt(y0 - (static_cast<double>(scaled) + 0.5)));
}

int SpeedY(int speed, int y0) {
    return LimitCoordinate(TruncateToInt(y0 - 0.29 * speed + 29));
}

float GValueFromStored(uint32_t bits) {
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const bool negative = (bits >> 31) != 0;
    int32_t count = 0;
    std::memcpy(&count, &bits, sizeof count);
    if ((!negative && exponent == 0) || (negative && exponent == 0xFFu)) {
        return static_cast<float>(count) / kCountsPerG;
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return std::isnan(value) ? 0.0f : value;
}

}  // namespace kestro
