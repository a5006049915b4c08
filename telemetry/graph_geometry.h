// Where the telemetry graph puts its points, in the main window's client coordinates.
//
// The panel spans x 125 .. W - 370 and y B - 130 .. B - 70 (W the client width, B its
// bottom); its zero line lies at y0 = B - 100. Time runs along x: the G samples of D seconds
// (ten a second) or the GPS sentences of D seconds (one a second) fill the plotting width P.
#pragma once

#include <cstdint>

namespace kestro {

inline constexpr int kGraphLeft = 125;         // x0, the left end of the time axis
inline constexpr int kGraphRightMargin = 370;  // G points and redraws stop at W - 370
inline constexpr int kSpeedRightMargin = 245;  // speed points during playback stop at W - 245
inline constexpr int kPanelTopAbove = 130;     // panel top at B - 130
inline constexpr int kPanelBottomAbove = 70;   // panel bottom at B - 70
inline constexpr int kZeroLineAbove = 100;     // zero line at B - 100
inline constexpr int kZeroSpeedBelow = 29;     // speed 0 lies 29 pixels below the zero line

// Counts per g of the 3-axis ('M') sensor records: the camera writes 64 counts per g.
inline constexpr int kCountsPerG = 64;

// Plotting width P: W - 496, or W - 360 at exactly 25 frames per second (the stamps count
// 30 frames a second, so at 25 only five sixths of them are reached; the wider span
// stretches them over the panel).
int PlotWidth(int clientWidth, int frameRate);

// x of G sample `index` when `samplesAcross` (N = 10 x D) samples fill `plotWidth`:
// index x P / N + x0, the product first, truncated toward zero.
int GSampleX(int index, int plotWidth, int samplesAcross, int x0);

// x of GPS sentence `index` when `seconds` (D) sentences fill `plotWidth`:
// index x P / D + x0.
int GpsX(int index, int plotWidth, int seconds, int x0);

// y of a G value: y0 - (15 v + 0.5), 15 v in single precision, the rest in double,
// truncated toward zero. One g is 15 pixels, so the panel shows -2 .. +2.
int GValueY(float value, int y0);

// y of a whole speed S: y0 - 0.29 S + 29 in double precision, truncated toward zero.
// 0 lies 29 pixels below the zero line, 100 on it, 200 near the top of the panel.
int SpeedY(int speed, int y0);

// A stored axis value as g. A 6-axis reading stores the float itself. A 3-axis reading
// stores a signed count n (|n| < 2^23), whose bit pattern no real float reading has: a zero
// or subnormal float for n >= 0, a negative NaN or -infinity for n < 0; such values are
// n / 64 g. A positive NaN reads as 0.
float GValueFromStored(uint32_t bits);

}  // namespace kestro
