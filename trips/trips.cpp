#include "trips/trips.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "catalogue/recording_entry.h"

namespace kestro {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the year's end.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down to their
    // 400-year era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // The months since March give the days before the month: April is 1, and (153 + 2) / 5 = 31,
    // the length of March.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct CivilTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

CivilTime CivilFromSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // A time before 1970 leaves a negative remainder. Second -1 becomes day -1 with 86399 left,
    // which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. The last term keeps the era's final day,
    // 146096, in year 399 instead of 400.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Signs and spaces fail, while empty text gives 0. There is no overflow check; the callers here
// pass at most four characters.
std::optional<int> Digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

TripCategory TripCategoryOf(RecordingCategory category) {
    return category == RecordingCategory::Parking ? TripCategory::Park : TripCategory::Drive;
}

// Start of the next recording minus the end of the one before, by the GPS clock when both
// have it, else by the names. A length of 0 is unknown: the one before lasts until the next
// starts, at most `unknownLengthSec`.
int64_t GapSec(const TripRecording& before, const TripRecording& next, int unknownLengthSec) {
    const bool byFix = before.fixStartSec && next.fixStartSec;
    const int64_t startGap =
        byFix ? *next.fixStartSec - *before.fixStartSec : next.startSec - before.startSec;
    // With an unknown length of at most 60 s, starts 45 s apart give gap 0, 200 s apart give 140,
    // and a 30 s backward jump stays -30.
    const int64_t length = before.durationSec > 0
                               ? before.durationSec
                               : std::clamp<int64_t>(startGap, 0, unknownLengthSec);
    return startGap - length;
}

// The length taken for a recording whose length is unknown: the longest one known among
// `recordings`, within the rules' bound; the bound itself when none is known.
int UnknownLengthSec(const std::vector<TripRecording>& recordings, const TripRules& rules) {
    // The bound must not be negative, because GapSec clamps between 0 and this result and
    // std::clamp needs ordered limits.
    const int bound = std::max(rules.longestRecordingSec, 0);
    int longest = 0;
    for (const TripRecording& recording : recordings) {
        longest = std::max(longest, recording.durationSec);
    }
    return longest > 0 ? std::min(longest, bound) : bound;
}

}  // namespace

const char* TripCategoryName(TripCategory category) {
    return category == TripCategory::Park ? "park" : "drive";
}

std::optional<int64_t> RecordingNameTime(std::string_view name) {
    // The length check comes first, so the index and every substr below stay in range. Text after
    // the fifteenth character is ignored.
    if (name.size() < 15 || name[8] != '_') {
        return std::nullopt;
    }
    const std::optional<int> year = Digits(name.substr(0, 4));
    const std::optional<int> month = Digits(name.substr(4, 2));
    const std::optional<int> day = Digits(name.substr(6, 2));
    const std::optional<int> hour = Digits(name.substr(9, 2));
    const std::optional<int> minute = Digits(name.substr(11, 2));
    const std::optional<int> second = Digits(name.substr(13, 2));
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kMonthDays.
    if (*month < 1 || *month > 12 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const int monthDays = kMonthDays[*month - 1] + (*month == 2 && LeapYear(*year) ? 1 : 0);
    if (*day < 1 || *day > monthDays) {
        return std::nullopt;
    }
    return DaysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) *
               86400 +
           *hour * 3600 + *minute * 60 + *second;
}

std::string FormatTripTime(int64_t seconds) {
    const CivilTime t = CivilFromSeconds(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld/%02u/%02u %02u:%02u:%02u",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::vector<Trip> GroupTrips(std::vector<TripRecording> recordings, const TripRules& rules) {
    // Sorting goes by name time even where GPS starts later decide the gap; equal starts fall back
    // to the entry number.
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const TripRecording& a, const TripRecording& b) {
                         return std::tie(a.startSec, a.entry) < std::tie(b.startSec, b.entry);
                     });
    const int unknownLengthSec = UnknownLengthSec(recordings, rules);
    std::vector<Trip> trips;
    const TripRecording* before = nullptr;
    for (const TripRecording& recording : recordings) {
        const TripCategory category = TripCategoryOf(recording.category);
        bool joins = false;
        if (before && TripCategoryOf(before->category) == category) {
            const int64_t gap = GapSec(*before, recording, unknownLengthSec);
            // Both limits are inclusive. With default rules, a 60 s recording at 100 is joined by
            // one at 165 (gap 5), but not by one at 166.
            joins = gap >= -rules.overlapSlackSec && gap <= rules.toleranceSec;
        }
        if (!joins) {
            Trip trip;
            trip.category = category;
            trip.startSec = recording.startSec;
            trips.push_back(std::move(trip));
        }
        // The last trip is either the one just opened or the one holding `before`, so joining
        // needs no search.
        Trip& trip = trips.back();
        trip.entries.push_back(recording.entry);
        trip.endSec = recording.startSec + recording.durationSec;
        if (recording.category == RecordingCategory::Event) {
            ++trip.eventCount;
        }
        // The pointer stays valid because `recordings` is not changed after the sort.
        before = &recording;
    }
    // A drive and a park trip may start in the same second: drive first, then by entry.
    std::stable_sort(trips.begin(), trips.end(), [](const Trip& a, const Trip& b) {
        // Reading front() is allowed because every trip receives an entry in the same pass that
        // creates it.
        return std::tie(a.startSec, a.category, a.entries.front()) <
               std::tie(b.startSec, b.category, b.entries.front());
    });
    return trips;
}

}  // namespace kestro
