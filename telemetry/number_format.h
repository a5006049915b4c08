// The texts of the telemetry display and the map script, formatted the same way in every
// locale (a comma-decimal locale still gets "37.439701" and "+0.05").
#pragma once

#include <cstdint>
#include <string>

namespace kestro {

// "%02d:%02d" of minutes and seconds played: frame / frameRate whole seconds. Without a
// frame rate (0 or less) the time cannot be known and "00:00" is shown.
std::string FormatElapsed(int frame, int frameRate);

// "%02d" of `value`.
std::string FormatTwoDigits(int value);

// "%d" of `value`.
std::string FormatWhole(int value);

// "%+01.2f" of a G value: sign always, two decimals ("+0.05", "-1.20", "+0.00").
std::string FormatGValue(float value);

// "%f" of a coordinate: six decimals, no grouping ("37.439701", "-48.117298").
std::string FormatCoordinate(double value);

// Truncation toward zero that is defined for every value: NaN gives 0, values beyond the
// 32-bit range give its nearest end.
int32_t TruncateToInt(double value);

}  // namespace kestro
