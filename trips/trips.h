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
// Pure functions: no locks, no threads; the catalogue runs them on its building thread
// (catalogue/catalogue.h: IndexTrips, the trips of its entries).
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

// A trip as it is played: its recordings in trip order with what the catalogue knows of
// each (trips/trip_timeline_state.h follows it; CardCatalogue::TripPlanOf makes it).
struct TripPlanRecording {
    int entry = -1;       // the catalogue's entry number
    int durationSec = 0;  // whole seconds; 0 unknown
    int frameCount = 0;   // the header's frame count (duration probe); 0 unknown
    bool event = false;   // an event recording (marked on the timeline and the route)
    std::string path;     // its file; empty when the catalogue cannot find it

    friend bool operator==(const TripPlanRecording&, const TripPlanRecording&) = default;
};
struct TripPlan {
    int trip = -1;  // the trip's number in the catalogue; -1 none
    std::vector<TripPlanRecording> recordings;

    friend bool operator==(const TripPlan&, const TripPlan&) = default;
};

}  // namespace kestro
