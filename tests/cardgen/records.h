// Payloads of the record stream. Each is one AVI chunk; byte 0 says what it is:
//   '$'  NMEA RMC sentence, "$..*hh\r\n" (the tag is the sentence's own '$')
//   'N'  6-axis G-sensor: six signed 16-bit little-endian counts v, g = (v - 2048) / 512
//        (lateral, longitudinal, vertical acceleration, then three gyro axes)
//   'M'  3-axis G-sensor: three bytes b, value = 128 - b, 64 per g
//   'V'  camera information text
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card_time.h"

namespace kestro::cardgen {

inline constexpr int kSensor6Zero = 2048;
inline constexpr int kSensor6PerG = 512;
inline constexpr int kSensor3Zero = 128;
inline constexpr int kSensor3PerG = 64;

struct RmcFix {
    bool navigationTalker = false;  // "$GN" instead of "$GP"
    bool valid = true;              // status A; V leaves position, speed and course empty
    CardTime utc;
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    double speedKnots = 0;
    double courseDegrees = 0;
};

// "$GPRMC,hhmmss.00,A,ddmm.mmmm,N,dddmm.mmmm,E,k.k,c.c,ddmmyy,,,A*hh\r\n"
std::string FormatRmcSentence(const RmcFix& fix);

// XOR of the bytes between '$' and '*'.
uint8_t NmeaChecksum(std::string_view body);

// Counts from accelerations / rates in g (clamped to the field's range).
int16_t Sensor6Count(double g);
uint8_t Sensor3Byte(double g);

std::vector<uint8_t> Sensor6Record(const int16_t counts[6]);
std::vector<uint8_t> Sensor3Record(const uint8_t bytes[3]);
std::vector<uint8_t> InfoRecord(std::string_view text);

}  // namespace kestro::cardgen
