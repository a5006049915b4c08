/*
 * Turns a recording's time text into calendar fields and back, and moves such a time forward.
 * Parsing checks each field, so the calendar helpers can take month and day as given. Addition
 * goes through a count of days since 1970 plus seconds, which leaves month lengths and leap years
 * to the two day conversions.
 */
#include "card_time.h"

#include <cstdio>

namespace kestro::cardgen {

namespace {

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March here, so the leap day comes last: 2024-02-29 becomes year 2023,
    // day 365, and 2024-03-01 becomes year 2024, day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing, or the era's last day would land in year 400:
    // 146096 - 100 + 4 - 1 = 145999, which gives 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool ReadDigits(std::string_view text, size_t pos, size_t count, int& value) {
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<CardTime> ParseCardTime(std::string_view text) {
    if (text.size() != 15 || text[8] != '_') {
        return std::nullopt;
    }
    CardTime t;
    if (!ReadDigits(text, 0, 4, t.year) || !ReadDigits(text, 4, 2, t.month) ||
        !ReadDigits(text, 6, 2, t.day) || !ReadDigits(text, 9, 2, t.hour) ||
        !ReadDigits(text, 11, 2, t.minute) || !ReadDigits(text, 13, 2, t.second)) {
        return std::nullopt;
    }
    // The month is tested before DaysInMonth uses it as an index. ReadDigits accepts no sign, so
    // hour, minute and second need no lower bound.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59) {
        return std::nullopt;
    }
    return t;
}

CardTime AddSeconds(const CardTime& t, int64_t seconds) {
    // Carries fall out of the division below: 20261130_235958 plus 5 is 86403 seconds into the
    // day, hence 20261201_000003.
    int64_t total = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
                    t.second + seconds;
    CardTime out;
    const int64_t days = total / 86400;
    int64_t rest = total % 86400;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    rest %= 3600;
    out.minute = static_cast<int>(rest / 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string FormatCardTime(const CardTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

}  // namespace kestro::cardgen
