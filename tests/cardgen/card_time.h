// Calendar time of the camera's clock (no time zones, no leap seconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::cardgen {

struct CardTime {
    int year = 2026;
    int month = 11;
    int day = 30;
    int hour = 12;
    int minute = 0;
    int second = 0;
};

// Parses "YYYYMMDD_HHMMSS"; nullopt unless it is a real date and time.
std::optional<CardTime> ParseCardTime(std::string_view text);

// The time `seconds` later (seconds >= 0).
CardTime AddSeconds(const CardTime& t, int64_t seconds);

// "YYYYMMDD_HHMMSS", as in recording file names.
std::string FormatCardTime(const CardTime& t);

}  // namespace kestro::cardgen
