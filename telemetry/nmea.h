// GPS positions from the camera's NMEA 0183 RMC sentences ("$GPRMC", "$GNRMC").
//
// The parser is a pure function without state of its own and allocates nothing: each field
// is assembled in a fixed 128-byte buffer on the stack and converted as soon as it is
// complete. Numbers are read the same way in every locale (a comma-decimal locale reads
// "4807.038" like the C locale does).
#pragma once

namespace kestro {

// One fix parsed from an RMC sentence. A fix is used only when `status` is 'A'.
struct PositionFix {
    char status = 0;          // first character of field 2; '0' for an empty field
    float latitude = 0.0f;    // decimal degrees, negative in the south
    char lat_hemisphere = 0;  // first character of field 4 ('N', 'S'; '0' when empty)
    float longitude = 0.0f;   // decimal degrees, negative in the west
    char lon_hemisphere = 0;  // first character of field 6 ('E', 'W'; '0' when empty)
    float speed_kmh = 0.0f;   // speed over ground (the sentence carries knots)
    float course = 0.0f;      // course over ground in degrees, as sent
};

// Longest field text handed on: longer fields are cut to this many characters.
inline constexpr int kRmcFieldChars = 127;

// Splits a NUL-terminated sentence into its fields and applies each complete field to
// `fix`. Text shorter than 7 characters, or not beginning with "$GPRMC" or "$GNRMC", leaves
// `fix` untouched. Empty fields are applied as "0"; the characters after the last comma
// (the last field and the checksum) are never applied. Always returns 0: the caller looks
// at `fix.status`.
int ParseRmcSentence(const char* text, PositionFix& fix);

// Applies field `index` (0: the sentence identifier) of an RMC sentence to `fix`. Returns
// 0; the splitter would stop at a negative result, which no field produces.
int ApplyRmcField(int index, const char* fieldText, PositionFix& fix);

// Reads a number as the C library's strtod does in the "C" locale, whatever the process's
// locale: leading white space skipped, the longest valid prefix used (decimal, hexadecimal,
// "inf", "nan"), 0.0 when there is no number, +-HUGE_VAL on overflow, 0.0 on underflow.
double ReadNmeaNumber(const char* text);

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees, in single precision: degrees = floor(v /
// 100), minutes = fmod(v, 100), result = minutes / 60 + degrees.
float DegreesFromNmea(double value);

}  // namespace kestro
