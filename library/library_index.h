// The library's index: what the library folder holds (one row per stored recording), the
// trips over it, the cards it was imported from and the user's marks (kept, notes), behind
// one interface so that a second back end (a shared database server) can stand in for the
// SQLite file without changing the import, verify, reconcile or space logic above it.
//
// Values only: every call takes and returns plain structs, so a widget can show them as
// they come. Times are civil seconds: the date and time in a recording's name counted from
// 1970-01-01 00:00:00 without time zones (trips/trips.h, RecordingNameTime).
//
// Threads: one LibraryIndex object (one database connection) belongs to one thread at a
// time; nothing in it is shared. A worker that needs the index opens its own through a
// LibraryIndexFactory. Several connections, in this process or others, may use one library
// at once: the back end serialises their writes (SQLite: WAL and a busy timeout).
//
// Storing one content once, whatever the number of importers: an importer claims a content
// hash before it names its file (ClaimContent: a pending row, the hash unique, in one
// transaction), names the file, then marks the row imported. A claim whose importer died
// is taken over by the next importer or by a reconcile (see ClaimContent).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The kind of a recording: the camera's folder it came from.
enum class LibraryKind : int { Event = 0, Drive = 1, Park = 2 };
// "event", "drive", "park".
const char* LibraryKindName(LibraryKind kind);
std::optional<LibraryKind> ParseLibraryKind(std::string_view text);

enum class RecordingState : int {
    Pending = 0,   // claimed by an importer; its file may not have its name yet
    Imported = 1,  // its file is in the library under `relativePath`
    Missing = 2,   // was imported, but its file is gone from the library folder
};

// The area of a recording's GPS fixes, in degrees.
struct GeoBox {
    double minLat = 0;
    double maxLat = 0;
    double minLon = 0;
    double maxLon = 0;
    friend bool operator==(const GeoBox&, const GeoBox&) = default;
};

struct LibraryRecording {
    int64_t id = 0;            // the index's row number; 0 before it has one
    std::string relativePath;  // "YYYY/MM/DD/NAME" below the library folder
    std::string sha256;        // of the whole file, lower-case hex
    int64_t sizeBytes = 0;
    std::string card;  // the card it was imported from; empty when found in the folder
    LibraryKind kind = LibraryKind::Drive;
    int64_t startSec = 0;  // civil seconds
    int64_t endSec = 0;    // start plus length
    int lengthSec = 0;     // whole seconds; 0 unknown
    int channels = 0;      // video channels
    std::string codec;     // "h264", "hevc", ...
    bool kept = false;
    std::string note;
    std::string headSha256;    // of the first MiB (the fast skip of a card's known files)
    std::string originalName;  // its name on the card
    RecordingState state = RecordingState::Imported;
    std::optional<GeoBox> box;  // none without a valid GPS fix
    // Where the recording's event is (event recordings: its first fix), where known.
    std::optional<double> eventLat;
    std::optional<double> eventLon;
    int64_t tripId = 0;  // the trip holding it; 0 none
};

struct LibraryTrip {
    int64_t id = 0;   // changes when the trips are grouped anew
    std::string key;  // the SHA-256 of its first recording: stays across regrouping
    LibraryKind kind = LibraryKind::Drive;  // Drive or Park
    int64_t startSec = 0;
    int64_t endSec = 0;
    int files = 0;
    int events = 0;
    bool kept = false;
    std::string note;
};

// One day of the calendar and the number of recordings of that day.
struct LibraryDay {
    int year = 0;
    int month = 0;
    int day = 0;
    int recordings = 0;
    friend bool operator==(const LibraryDay&, const LibraryDay&) = default;
};

struct NearPlace {
    double lat = 0;
    double lon = 0;
    double radiusKm = 0;
};

// What a list shows. Empty fields filter nothing.
struct LibraryFilter {
    std::optional<int64_t> fromSec;  // recordings starting at or after
    std::optional<int64_t> toSec;    // recordings starting before
    std::optional<LibraryKind> kind;
    bool keptOnly = false;
    std::optional<NearPlace> near;  // any GPS fix within the radius
    std::string text;               // words of the notes, as the user typed them
    bool withMissing = false;       // also the recordings whose file is gone
    int limit = -1;                 // at most this many rows; -1 all
    int offset = 0;                 // rows skipped first (the next screen)
};

// Whether the window offers to import a card's new recordings when the card appears.
enum class ImportOffer : int { Ask = 0, Always = 1, Never = 2 };

struct LibraryCard {
    std::string id;  // the file system's UUID, or the folder of a card given as a folder
    std::string label;
    int64_t lastImportUnixSec = 0;  // 0: never imported
    ImportOffer offer = ImportOffer::Ask;
};

// An optional limit on the space the library takes. 0 fields are no limit.
struct SpaceLimit {
    int64_t maxBytes = 0;
    int maxAgeDays = 0;
    friend bool operator==(const SpaceLimit&, const SpaceLimit&) = default;
};

// The answer to ClaimContent.
enum class ClaimOutcome {
    Claimed,        // the caller owns the content's row (`id`) and names the file
    AlreadyStored,  // the content is in the library: nothing to store
    HeldByOther,    // a live importer is storing it right now
    Failed,         // the index could not be written
};
struct ClaimResult {
    ClaimOutcome outcome = ClaimOutcome::Failed;
    int64_t id = 0;
    // When a dead importer's claim was taken over: the path it meant to name (it may have
    // named the file before it died). Empty otherwise.
    std::string earlierPath;
};

// Who claims: an id unique to one import run, and how to tell whether a claim's importer
// still runs.
struct ClaimOwner {
    std::string token;  // "host:pid:start:run" of the importer
    int64_t startUnixSec = 0;
};
// A new owner for one run of this process (host name, process id, start time, a number
// unique in the process).
ClaimOwner ThisProcessClaimOwner();
// True when a claim of `token` belongs to a process that no longer runs on this host (a
// claim of another host is judged by its age alone: see ClaimContent).
bool ClaimOwnerIsGone(const std::string& token);

class LibraryIndex {
  public:
    virtual ~LibraryIndex() = default;

    // ---- Storing ------------------------------------------------------------------------
    // Claims `recording.sha256` for `owner` in one transaction: a new pending row with the
    // recording's values and `recording.relativePath` as the path it means to name. A
    // pending row of a gone owner (ClaimOwnerIsGone, or a claim older than
    // `staleAfterSec` that was not refreshed) is taken over; a missing one is claimed anew
    // (the file comes back).
    virtual ClaimResult ClaimContent(const LibraryRecording& recording, const ClaimOwner& owner,
                                     int64_t staleAfterSec) = 0;
    // The path a claimed row is about to take (before each naming attempt), and that the
    // claim is still alive. False on a failure.
    virtual bool SetClaimPath(int64_t id, const std::string& relativePath) = 0;
    // The named file: the row becomes imported with these values (path, box, event place,
    // length, channels, codec).
    virtual bool MarkImported(const LibraryRecording& recording) = 0;
    // Adds rows of files already named in the library, imported, in one transaction (a
    // library filled by a tool, or carried over from another back end). False, and nothing
    // added, when a hash is there already.
    virtual bool AddImported(const std::vector<LibraryRecording>& recordings) = 0;
    // Forgets a pending row (its file was never named).
    virtual bool DropClaim(int64_t id) = 0;
    // The pending rows (reconcile looks at those of gone importers).
    virtual std::vector<LibraryRecording> PendingRecordings() = 0;

    // A recording imported from `card` with this name, size and first-MiB hash exists.
    virtual bool HasCardFile(const std::string& card, const std::string& originalName,
                             int64_t sizeBytes, const std::string& headSha256) = 0;
    virtual std::optional<LibraryRecording> RecordingByHash(const std::string& sha256) = 0;
    virtual std::optional<LibraryRecording> RecordingById(int64_t id) = 0;
    // Every row not pending (imported and missing), in time order.
    virtual std::vector<LibraryRecording> AllRecordings() = 0;
    // The imported rows whose path lies in `folder` ("YYYY/MM/DD"), by name.
    virtual std::vector<LibraryRecording> RecordingsInFolder(const std::string& folder) = 0;
    // A file found at a new path (moved) or found again (missing before).
    virtual bool SetLocation(int64_t id, const std::string& relativePath, RecordingState state) = 0;
    virtual bool RemoveRecordings(const std::vector<int64_t>& ids) = 0;

    // ---- Trips ----------------------------------------------------------------------------
    // Groups the imported and missing recordings into trips anew (trips/trips.h).
    virtual bool RegroupTrips() = 0;

    // ---- Queries ----------------------------------------------------------------------------
    // The days holding recordings of `filter` (its date range, kind, kept, place, text),
    // in date order.
    virtual std::vector<LibraryDay> Days(const LibraryFilter& filter) = 0;
    // The recordings of `filter` in time order.
    virtual std::vector<LibraryRecording> Recordings(const LibraryFilter& filter) = 0;
    // The trips of `filter` in time order: overlapping the date range, of the kind (event:
    // trips holding an event), kept, holding a recording near the place, their note
    // matching the text.
    virtual std::vector<LibraryTrip> Trips(const LibraryFilter& filter) = 0;
    virtual std::optional<LibraryTrip> TripByKey(const std::string& key) = 0;

    // ---- Marks ------------------------------------------------------------------------------
    virtual bool SetRecordingKept(int64_t id, bool kept) = 0;
    virtual bool SetRecordingNote(int64_t id, const std::string& note) = 0;
    virtual bool SetTripKept(const std::string& key, bool kept) = 0;
    virtual bool SetTripNote(const std::string& key, const std::string& note) = 0;

    // ---- Cards and settings -----------------------------------------------------------------
    // Adds the card or updates its label.
    virtual bool RememberCard(const std::string& id, const std::string& label) = 0;
    virtual std::optional<LibraryCard> Card(const std::string& id) = 0;
    virtual bool SetCardImported(const std::string& id, int64_t unixSec) = 0;
    virtual bool SetImportOffer(const std::string& id, ImportOffer offer) = 0;
    // Ask for a card not seen before.
    virtual ImportOffer ImportOfferOf(const std::string& id) = 0;

    virtual SpaceLimit GetSpaceLimit() = 0;
    virtual bool SetSpaceLimit(const SpaceLimit& limit) = 0;

    // The last failure's text from the back end (for logs), empty when none.
    virtual std::string LastError() const = 0;
};

// Opens a new index (one connection) for the calling thread; null on a failure.
using LibraryIndexFactory = std::function<std::unique_ptr<LibraryIndex>()>;

// ---- Helpers shared by the back ends and the logic above them ----------------------------

// Seconds of the civil date `year-month-day` 00:00:00; nothing for a date that is none.
std::optional<int64_t> CivilDaySec(int year, int month, int day);
// Parses "YYYY-MM-DD" into civil seconds of the day's start.
std::optional<int64_t> ParseCivilDate(std::string_view text);
// The library folder of a civil time: "YYYY/MM/DD".
std::string DayFolderOf(int64_t civilSec);
// The civil seconds of a Unix time in the local time zone (a file's modification time).
int64_t CivilSecOfUnix(int64_t unixSec);
// Great-circle distance in km.
double DistanceKm(double lat1, double lon1, double lat2, double lon2);
// Distance in km from a point to the nearest point of a box (0 inside it).
double DistanceToBoxKm(const GeoBox& box, double lat, double lon);
// The box of every point within `radiusKm` of the point (a bound for the spatial index).
GeoBox BoxAround(double lat, double lon, double radiusKm);
// The user's words as a text search that matches each word as typed (a word's start): each
// word quoted, so that quotes and search operators typed by the user are plain text. Empty
// when there is no word.
std::string QuotedSearchText(std::string_view userText);

}  // namespace kestro
