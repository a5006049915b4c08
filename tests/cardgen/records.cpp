/*
 * Turns a position fix, acceleration values and information text into the byte payloads of the
 * record stream. Sensor values pass through two stages: Sensor6Count and Sensor3Byte scale and
 * clamp a reading, then Sensor6Record and Sensor3Record put the results behind a tag byte. An RMC
 * sentence is built in one call, which completes the body first because the checksum runs over it.
 * Nothing is kept between calls.
 */
#include "records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestro::cardgen {

namespace {

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3), from the absolute value in degrees.
std::string FormatAngle(double degrees, int degreeDigits) {
    // Rounding to the smallest printed unit before splitting lets a carry reach the degrees:
    // 9.999999999 becomes 6000000, printed as "1000.0000" and not as "0960.0000".
    const long long tenThousandthsOfMinute = std::llround(std::fabs(degrees) * 60.0 * 10000.0);
    const long long whole = tenThousandthsOfMinute / 600000;
    const long long rest = tenThousandthsOfMinute % 600000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld%02lld.%04lld", degreeDigits, whole, rest / 10000,
                  rest % 10000);
    return buf;
}

// One decimal, without printf's locale dependency.
std::string FormatTenths(double value) {
    const long long tenths = std::llround(value * 10.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%lld", tenths / 10, tenths % 10);
    return buf;
}

}  // namespace

uint8_t NmeaChecksum(std::string_view body) {
    uint8_t sum = 0;
    for (char c : body) {
        sum ^= static_cast<uint8_t>(c);
    }
    return sum;
}

std::string FormatRmcSentence(const RmcFix& fix) {
    char head[64];
    std::snprintf(head, sizeof head, "%sRMC,%02d%02d%02d.00,", fix.navigationTalker ? "GN" : "GP",
                  fix.utc.hour, fix.utc.minute, fix.utc.second);
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", fix.utc.day, fix.utc.month,
                  fix.utc.year % 100);
    std::string body = head;
    if (fix.valid) {
        // Course is reported in [0, 360).
        double course = std::fmod(fix.courseDegrees, 360.0);
        if (course < 0) {
            course += 360.0;
        }
        // FormatTenths would print 359.96 as 360.0, so a course that rounds up to the full circle
        // wraps to 0.
        if (std::llround(course * 10.0) >= 3600) {
            course = 0;
        }
        body += "A," + FormatAngle(fix.latitude, 2) + (fix.latitude < 0 ? ",S," : ",N,") +
                FormatAngle(fix.longitude, 3) + (fix.longitude < 0 ? ",W," : ",E,") +
                FormatTenths(std::max(0.0, fix.speedKnots)) + ',' + FormatTenths(course) + ',' +
                date + ",,,A";
    } else {
        // The empty fields keep their commas, so the date stays at the same field position as in a
        // valid sentence.
        body += std::string("V,,,,,,,") + date + ",,,N";
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
    return '$' + body + tail;
}

int16_t Sensor6Count(double g) {
    const long count = std::lround(kSensor6Zero + g * kSensor6PerG);
    return static_cast<int16_t>(std::clamp<long>(count, INT16_MIN, INT16_MAX));
}

uint8_t Sensor3Byte(double g) {
    // The scale runs backwards: 1 g gives 64 and -1 g gives 192. At -2 g the count is 256 and
    // clamps to 255.
    const long count = kSensor3Zero - std::lround(g * kSensor3PerG);
    return static_cast<uint8_t>(std::clamp<long>(count, 0, 255));
}

std::vector<uint8_t> Sensor6Record(const int16_t counts[6]) {
    std::vector<uint8_t> out{'N'};
    for (int i = 0; i < 6; ++i) {
        // The unsigned copy holds the two's complement bits, so -2 is written as FE FF.
        const auto u = static_cast<uint16_t>(counts[i]);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::vector<uint8_t> Sensor3Record(const uint8_t bytes[3]) {
    return {'M', bytes[0], bytes[1], bytes[2]};
}

std::vector<uint8_t> InfoRecord(std::string_view text) {
    // One byte more than the text, for the tag; no terminator is added.
    std::vector<uint8_t> out(text.size() + 1);
    out[0] = 'V';
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

}  // namespace kestro::cardgen
