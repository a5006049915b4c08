#include "telemetry/nmea.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestro {

namespace {

bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Whether a number that from_chars found out of range lies above the double range (true) or
// below it (false): the sign of the power of its first significant digit. `text` to `end`
// is the matched number without sign or "0x"; exponents are decimal ('e') or binary ('p').
bool TooLarge(const char* text, const char* end, bool hex) {
    const int64_t digitBits = hex ? 4 : 1;  // exponent units per digit position
    const char exponentMark = hex ? 'p' : 'e';
    const char* p = text;
    int64_t power = 0;
    bool significant = false;
    int64_t integerDigits = 0;
    while (p < end && IsDigit(*p, hex)) {
        if (significant || *p != '0') {
            significant = true;
            ++integerDigits;
        }
        ++p;
    }
    if (significant) {
        power = (integerDigits - 1) * digitBits;
    } else if (p < end && *p == '.') {
        ++p;
        int64_t zeros = 0;
        while (p < end && *p == '0') {
            ++zeros;
            ++p;
        }
        power = -(zeros + 1) * digitBits;
    }
    while (p < end && (IsDigit(*p, hex) || *p == '.')) {
        ++p;
    }
    if (p < end && (*p == exponentMark || *p == exponentMark - ('a' - 'A'))) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        int64_t exponent = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (*p - '0');
            }
            ++p;
        }
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}

// Reads an unsigned number at `text` (no sign), hexadecimal after "0x". False when there is
// no number at all.
bool ReadUnsigned(const char* text, double& value) {
    value = 0.0;
    const char* end = text + std::strlen(text);
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (*digits == '+' || *digits == '-') {
        return hex;  // "0x-1": only the "0" is a number; "+-1": none
    }
    const auto [ptr, ec] = std::from_chars(
        digits, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = TooLarge(digits, ptr, hex) ? HUGE_VAL : 0.0;
        return true;
    }
    if (ec != std::errc()) {
        value = 0.0;
        return hex;  // after "0x" without digits the "0" was the number
    }
    return true;
}

}  // namespace

double ReadNmeaNumber(const char* text) {
    const char* p = text;
    while (IsCSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    if (!ReadUnsigned(p, value)) {
        return 0.0;  // no number: plain zero, whatever sign came before
    }
    return negative ? -value : value;
}

float DegreesFromNmea(double value) {
    const float degrees = static_cast<float>(std::floor(value / 100));
    const float minutes = static_cast<float>(std::fmod(value, 100));
    return minutes / 60 + degrees;
}

int ApplyRmcField(int index, const char* fieldText, PositionFix& fix) {
    switch (index) {
        case 2:
            fix.status = fieldText[0];
            break;
        case 3:
            fix.latitude = DegreesFromNmea(ReadNmeaNumber(fieldText));
            break;
        case 4:
            fix.lat_hemisphere = fieldText[0];
            if (std::strcmp(fieldText, "S") == 0) {
                fix.latitude *= -1;
            }
            break;
        case 5:
            fix.longitude = DegreesFromNmea(ReadNmeaNumber(fieldText));
            break;
        case 6:
            fix.lon_hemisphere = fieldText[0];
            if (std::strcmp(fieldText, "W") == 0) {
                fix.longitude *= -1;
            }
            break;
        case 7: {
            const float knots = static_cast<float>(ReadNmeaNumber(fieldText));
            fix.speed_kmh = knots * 1852 / 1000;
            break;
        }
        case 8:
            fix.course = static_cast<float>(ReadNmeaNumber(fieldText));
            break;
        default:
            break;  // identifier, time, date, magnetic variation and the rest
    }
    return 0;
}

int ParseRmcSentence(const char* text, PositionFix& fix) {
    if (text == nullptr || strnlen(text, 7) < 7 ||
        (std::strncmp(text, "$GPRMC", 6) != 0 && std::strncmp(text, "$GNRMC", 6) != 0)) {
        return 0;
    }
    char field[kRmcFieldChars + 1];
    int used = 0;
    int index = 0;
    const auto next = [&index] {
        if (index < 1'000'000) {
            ++index;  // any index past the known fields is ignored alike
        }
    };
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ',') {
            if (ApplyRmcField(index, "0", fix) < 0) {
                break;
            }
            next();
            continue;
        }
        if (used < kRmcFieldChars) {
            field[used++] = *p;  // a longer field is cut to its first 127 characters
        }
        if (p[1] == ',') {
            field[used] = '\0';
            const int result = ApplyRmcField(index, field, fix);
            next();
            used = 0;
            ++p;  // over the comma that ended the field
            if (result < 0) {
                break;
            }
        }
    }
    return 0;
}

}  // namespace kestro
