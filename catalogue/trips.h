// Trips: the recordings of one drive, or of one parking period, that follow each other on
// the camera's clock. A camera cuts a drive into files of a minute or so; a trip puts them
// back together.
//
// Rules. Recordings are taken in time order. Driving and event recordings make drive trips,
// parking recordings park trips. The next recording joins the trip of the one before when
// both are of the same kind and the gap between them, start of the next minus (start plus
// length) of the one before, is at most `toleranceSec` (5 s) and not below
// -`overlapSlackSec` (-1 s: names and lengths are whole seconds, so a gap of 0 can come out
// as -1). A larger negative gap is the clock jumping backwards, and a larger gap a pause:
// both start a new trip, as does a recording of the other kind in between.
//
// A length of 0 is unknown (a file whose header the camera never finished: the duration
// probe reads nothing from it). Such a recording is taken to last until the next one
// starts, but no longer than a normal recording of the card: the longest length known among
// the recordings grouped (a camera cuts a drive into files of one set length), at most
// `longestRecordingSec` (10 minutes; also the bound when no length is known at all). So an
// unfinished file inside a drive keeps the drive together, and one before a pause longer
// than a recording still ends its trip. Its trip's end counts it as 0 s.
//
// Times are the date and time in the file name (YYYYMMDD_HHMMSS, the camera's own clock,
// full date and time, so midnight and month ends are ordinary seconds). Where both
// recordings also carry the start time by the GPS clock (the first RMC time less its
// offset into the recording), that clock decides the gap instead: it does not jump when the
// camera's clock is set or changes for summer time. The catalogue build reads no more of a
// file than its header (the duration probe), so its trips use the names alone.
//
// Pure functions: no locks, no threads; the catalogue runs them on its building thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/recording_entry.h"

namespace kestro {

inline constexpr int kTripGapToleranceSec = 5;
inline constexpr int kTripOverlapSlackSec = 1;
// No camera cuts its files longer than ten minutes: a longer length is no normal recording
// (a damaged header can claim anything).
inline constexpr int kTripLongestRecordingSec = 600;

enum class TripCategory : int { Drive = 0, Park = 1 };

// "drive" or "park".
const char* TripCategoryName(TripCategory category);

// Seconds of the civil date and time at the start of `name` ("YYYYMMDD_HHMMSS..."), counted
// from 1970-01-01 00:00:00 without time zones; nothing unless the name starts with a real
// date and time.
std::optional<int64_t> RecordingNameTime(std::string_view name);
// "YYYY/MM/DD HH:MM:SS" of such seconds.
std::string FormatTripTime(int64_t seconds);

// One recording as the grouping sees it.
struct TripRecording {
    int entry = -1;  // the catalogue's entry number
    RecordingCategory category = RecordingCategory::Driving;
    int64_t startSec = 0;                // RecordingNameTime of its name
    int durationSec = 0;                 // 0: unknown
    std::optional<int64_t> fixStartSec;  // start by the GPS clock, where known
};

struct Trip {
    TripCategory category = TripCategory::Drive;
    int64_t startSec = 0;      // start of the first recording
    int64_t endSec = 0;        // start of the last recording plus its length
    std::vector<int> entries;  // entry numbers, in time order
    int eventCount = 0;        // how many of them are event recordings

    int64_t LengthSec() const { return endSec - startSec; }
    friend bool operator==(const Trip&, const Trip&) = default;
};

struct TripRules {
    int toleranceSec = kTripGapToleranceSec;
    int overlapSlackSec = kTripOverlapSlackSec;
    int longestRecordingSec = kTripLongestRecordingSec;
};

// The trips of `recordings`, ordered by their start (then drive before park, then entry).
// Every recording is in exactly one trip.
std::vector<Trip> GroupTrips(std::vector<TripRecording> recordings, const TripRules& rules = {});

// The trips of a catalogue: every entry with a name that starts with a date and time and
// has a type letter of a category. The others (empty, ".tmp", other names) are in none.
struct TripIndex {
    std::vector<Trip> trips;     // in time order
    std::vector<int> entryTrip;  // one per entry: the number of its trip, -1 for none

    friend bool operator==(const TripIndex&, const TripIndex&) = default;
};
TripIndex IndexTrips(std::span<const RecordingEntry> entries, const TripRules& rules = {});

// The texts of a trip's row in the card list: "11/30 12:00-12:05" (month and day of the
// start, start and end to the minute: with the year it would not fit the column beside the
// row's picture) and "05:00 x5" (length and number of recordings, with the multiplication
// sign).
std::string FormatTripRowTitle(const Trip& trip);
std::string FormatTripRowLength(const Trip& trip);

}  // namespace kestro
