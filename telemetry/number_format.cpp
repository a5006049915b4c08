#include "telemetry/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestro {

namespace {

// Fixed notation with `decimals` decimals, as printf's "%.Nf" (exact value, rounded to
// nearest); "inf" and "nan" for the special values.
std::string Fixed(double value, int decimals, bool forceSign) {
    char buffer[400];  // room for the largest double in fixed notation
    char* out = buffer;
    if (forceSign && !std::signbit(value)) {
        *out++ = '+';
    }
    const auto result =
        std::to_chars(out, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string FormatWhole(int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatTwoDigits(int value) {
    std::string text = FormatWhole(value);
    if (text.size() < 2) {
        text.insert(text.begin(), '0');
    }
    return text;
}

std::string FormatElapsed(int frame, int frameRate) {
    const int seconds = frameRate > 0 ? frame / frameRate : 0;
    return FormatTwoDigits(seconds / 60) + ':' + FormatTwoDigits(seconds % 60);
}

std::string FormatGValue(float value) {
    return Fixed(value, 2, true);
}

std::string FormatCoordinate(double value) {
    return Fixed(value, 6, false);
}

int32_t TruncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace kestro
