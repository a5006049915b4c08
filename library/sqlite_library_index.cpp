/*
 * Keeps a library's recordings, trips, marks, memory cards and settings in one SQLite file,
 * reached through a connection that belongs to one index object. Opening brings the schema up to
 * date before an index object exists, so the methods can count on the newest tables. A recording
 * enters either by a claim that is later marked as imported, or directly in a batch; trips are
 * then computed anew from the stored recordings. Queries build their SQL from a filter and bind
 * the values in a second pass, so both passes must test the same fields in the same order. Writes
 * of several statements run in a transaction that rolls back on an early return, and a failed
 * write leaves its message for LastError.
 */
#include "library/sqlite_library_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "catalogue/recording_entry.h"
#include "trips/trips.h"

namespace kestro {

namespace {

// ---- Schema -------------------------------------------------------------------------------

// Version 1: the plain layout. Kept as it first shipped: a library of version 1 is brought up
// to date from it.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE recordings (
    id INTEGER PRIMARY KEY,
    path TEXT,
    sha256 TEXT NOT NULL UNIQUE,
    size_bytes INTEGER NOT NULL,
    card TEXT NOT NULL DEFAULT '',
    category INTEGER NOT NULL,
    start_sec INTEGER NOT NULL,
    end_sec INTEGER NOT NULL,
    length_sec INTEGER NOT NULL DEFAULT 0,
    channels INTEGER NOT NULL DEFAULT 0,
    codec TEXT NOT NULL DEFAULT '',
    kept INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '',
    head_sha256 TEXT NOT NULL DEFAULT '',
    original_name TEXT NOT NULL DEFAULT '',
    state INTEGER NOT NULL DEFAULT 1,
    claim_owner TEXT NOT NULL DEFAULT '',
    claimed_sec INTEGER NOT NULL DEFAULT 0,
    min_lat REAL, max_lat REAL, min_lon REAL, max_lon REAL,
    trip_id INTEGER
);
CREATE INDEX recordings_start ON recordings (start_sec);
CREATE INDEX recordings_path ON recordings (path);
CREATE INDEX recordings_card_file ON recordings (card, original_name, size_bytes);
CREATE INDEX recordings_trip ON recordings (trip_id);
CREATE TABLE trips (
    id INTEGER PRIMARY KEY,
    first_sha256 TEXT NOT NULL UNIQUE,
    category INTEGER NOT NULL,
    start_sec INTEGER NOT NULL,
    end_sec INTEGER NOT NULL,
    files INTEGER NOT NULL,
    events INTEGER NOT NULL
);
CREATE INDEX trips_start ON trips (start_sec);
CREATE TABLE trip_marks (
    id INTEGER PRIMARY KEY,
    first_sha256 TEXT NOT NULL UNIQUE,
    kept INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT ''
);
CREATE TABLE events (
    recording_id INTEGER PRIMARY KEY,
    time_sec INTEGER NOT NULL,
    lat REAL,
    lon REAL
);
CREATE TABLE cards (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL DEFAULT '',
    last_import_sec INTEGER NOT NULL DEFAULT 0,
    offer INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
)sql";

// Version 2: the search parts, filled from the rows there, and kept up to date by triggers.
constexpr const char* kSchemaVersion2 = R"sql(
CREATE VIRTUAL TABLE recording_notes USING fts5 (note, content='recordings', content_rowid='id');
CREATE VIRTUAL TABLE trip_notes USING fts5 (note, content='trip_marks', content_rowid='id');
INSERT INTO recording_notes (recording_notes) VALUES ('rebuild');
INSERT INTO trip_notes (trip_notes) VALUES ('rebuild');
CREATE TRIGGER recordings_notes_insert AFTER INSERT ON recordings BEGIN
    INSERT INTO recording_notes (rowid, note) VALUES (new.id, new.note);
END;
CREATE TRIGGER recordings_notes_delete AFTER DELETE ON recordings BEGIN
    INSERT INTO recording_notes (recording_notes, rowid, note) VALUES ('delete', old.id, old.note);
END;
CREATE TRIGGER recordings_notes_update AFTER UPDATE OF note ON recordings BEGIN
    INSERT INTO recording_notes (recording_notes, rowid, note) VALUES ('delete', old.id, old.note);
    INSERT INTO recording_notes (rowid, note) VALUES (new.id, new.note);
END;
CREATE TRIGGER trip_marks_notes_insert AFTER INSERT ON trip_marks BEGIN
    INSERT INTO trip_notes (rowid, note) VALUES (new.id, new.note);
END;
CREATE TRIGGER trip_marks_notes_delete AFTER DELETE ON trip_marks BEGIN
    INSERT INTO trip_notes (trip_notes, rowid, note) VALUES ('delete', old.id, old.note);
END;
CREATE TRIGGER trip_marks_notes_update AFTER UPDATE OF note ON trip_marks BEGIN
    INSERT INTO trip_notes (trip_notes, rowid, note) VALUES ('delete', old.id, old.note);
    INSERT INTO trip_notes (rowid, note) VALUES (new.id, new.note);
END;
CREATE VIRTUAL TABLE recording_boxes USING rtree (id, min_lat, max_lat, min_lon, max_lon);
INSERT INTO recording_boxes
    SELECT id, min_lat, max_lat, min_lon, max_lon FROM recordings WHERE min_lat IS NOT NULL;
CREATE TRIGGER recordings_boxes_insert AFTER INSERT ON recordings WHEN new.min_lat IS NOT NULL
BEGIN
    INSERT INTO recording_boxes VALUES (new.id, new.min_lat, new.max_lat, new.min_lon, new.max_lon);
END;
CREATE TRIGGER recordings_boxes_update AFTER UPDATE OF min_lat, max_lat, min_lon, max_lon
ON recordings BEGIN
    DELETE FROM recording_boxes WHERE id = old.id;
    INSERT INTO recording_boxes SELECT new.id, new.min_lat, new.max_lat, new.min_lon, new.max_lon
        WHERE new.min_lat IS NOT NULL;
END;
CREATE TRIGGER recordings_boxes_delete AFTER DELETE ON recordings BEGIN
    DELETE FROM recording_boxes WHERE id = old.id;
END;
)sql";

// Entry i takes a library from version i to version i + 1, so a new version is appended at the
// end; changing an earlier entry would not reach libraries that have already passed it. The
// triggers of version 2 are what keeps the note search and the boxes in step, so the methods below
// write only the plain tables. The full-text tables hold no copy of the notes, which is why their
// 'delete' rows must be given the old text exactly as it was indexed.
constexpr const char* kMigrations[] = {kSchemaVersion1, kSchemaVersion2};

// ---- Handles ------------------------------------------------------------------------------

struct DatabaseCloser {
    // The v2 form lets a connection be released even if a statement on it is still open: SQLite
    // then frees it with the last statement.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;

// One prepared statement; its values are bound, never written into the SQL.
class Statement {
  public:
    // A failed prepare leaves a null handle instead of throwing. Step then answers SQLITE_MISUSE,
    // so Run returns false and a loop over rows ends at once; callers need no separate check after
    // constructing.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void Bind(int index, int value) { sqlite3_bind_int64(m_stmt, index, value); }
    void Bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound. The
    // length is passed explicitly, so a zero byte inside the text does not cut it short.
    void Bind(int index, const std::string& value) {
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void BindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    // Ready to run again with new values.
    void Reset() {
        // Both calls are needed: resetting alone keeps the old values bound. AddImported relies on
        // the clearing, since a parameter left unbound is stored as NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // An empty optional is stored as NULL rather than 0, because 0 is a real latitude and
    // longitude.
    void Bind(int index, const std::optional<double>& value) {
        if (value) {
            Bind(index, *value);
        } else {
            BindNull(index);
        }
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
    // Runs a statement that returns no rows.
    bool Run() {
        // A row counts as success too, since the statement has then run without an error even if
        // its result is not read.
        const int rc = Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // A NULL column reads as 0 here, so a caller for whom the two differ asks Null first.
    int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double Real(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool Null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        // The text must be fetched before its byte count: sqlite3_column_text may convert the
        // value, and the count has to belong to the converted form. NULL becomes an empty string.
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A write transaction, rolled back unless committed. IMMEDIATE: the write lock is taken at
// the start, so two connections never both read a hash as free and then both insert it.
class Transaction {
  public:
    // If BEGIN fails, for instance because another writer held the lock past the busy timeout,
    // begun() is false and the destructor leaves the connection alone. Callers must test it before
    // writing, or each statement would commit on its own.
    explicit Transaction(sqlite3* db) : m_db(db), m_begun(Exec(db, "BEGIN IMMEDIATE")) {}
    // Early returns depend on this. A Transaction is declared before the statements that use it,
    // so those are finalized first and the rollback comes last.
    ~Transaction() {
        if (m_begun && !m_done) {
            Exec(m_db, "ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return m_begun; }
    // A failed COMMIT leaves m_done false, so the destructor still rolls back and the connection
    // does not stay inside an open transaction.
    bool Commit() {
        m_done = Exec(m_db, "COMMIT");
        return m_done;
    }

  private:
    sqlite3* m_db;
    bool m_begun;
    bool m_done = false;
};

int64_t NowUnixSec() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The columns every recording query reads, in ReadRecording's order.
constexpr const char* kRecordingColumns =
    "r.id, r.path, r.sha256, r.size_bytes, r.card, r.category, r.start_sec, r.end_sec, "
    "r.length_sec, r.channels, r.codec, r.kept, r.note, r.head_sha256, r.original_name, "
    "r.state, r.min_lat, r.max_lat, r.min_lon, r.max_lon, e.lat, e.lon, r.trip_id";
// The left join keeps recordings that have no event row. recording_id is the primary key of
// events, so a recording joins at most one row and never appears twice.
constexpr const char* kRecordingFrom =
    " FROM recordings r LEFT JOIN events e ON e.recording_id = r.id";

// Columns are read by position, so a column added to kRecordingColumns belongs at its end, or
// every later number here has to move with it.
LibraryRecording ReadRecording(const Statement& s) {
    LibraryRecording r;
    r.id = s.Int(0);
    r.relativePath = s.Text(1);
    r.sha256 = s.Text(2);
    r.sizeBytes = s.Int(3);
    r.card = s.Text(4);
    // Clamping keeps a number outside the known range from becoming an invalid enum value: a
    // stored 7 is read as 2, a stored -1 as 0.
    r.kind = static_cast<LibraryKind>(std::clamp<int64_t>(s.Int(5), 0, 2));
    r.startSec = s.Int(6);
    r.endSec = s.Int(7);
    r.lengthSec = static_cast<int>(s.Int(8));
    r.channels = static_cast<int>(s.Int(9));
    r.codec = s.Text(10);
    r.kept = s.Int(11) != 0;
    r.note = s.Text(12);
    r.headSha256 = s.Text(13);
    r.originalName = s.Text(14);
    r.state = static_cast<RecordingState>(std::clamp<int64_t>(s.Int(15), 0, 2));
    // A box is only given when all four edges are there; a partial one would put 0 in place of the
    // missing edge.
    if (!s.Null(16) && !s.Null(17) && !s.Null(18) && !s.Null(19)) {
        r.box = GeoBox{s.Real(16), s.Real(17), s.Real(18), s.Real(19)};
    }
    if (!s.Null(20) && !s.Null(21)) {
        r.eventLat = s.Real(20);
        r.eventLon = s.Real(21);
    }
    // 0 stands for "in no trip". Trip rows get their ids from SQLite, which starts at 1, so it
    // cannot be confused with a real one.
    r.tripId = s.Null(22) ? 0 : s.Int(22);
    return r;
}

// Marks live in a table of their own and are joined by the first recording's hash, not by trip id.
// That lets them outlast RegroupTrips, which deletes all trip rows and makes new ones. A trip
// without a mark row reads as not kept, with an empty note.
constexpr const char* kTripColumns =
    "SELECT t.id, t.first_sha256, t.category, t.start_sec, t.end_sec, t.files, t.events, "
    "COALESCE(m.kept, 0), COALESCE(m.note, '') FROM trips t "
    "LEFT JOIN trip_marks m ON m.first_sha256 = t.first_sha256";

LibraryTrip ReadTrip(const Statement& s) {
    LibraryTrip t;
    t.id = s.Int(0);
    t.key = s.Text(1);
    t.kind = static_cast<LibraryKind>(std::clamp<int64_t>(s.Int(2), 0, 2));
    t.startSec = s.Int(3);
    t.endSec = s.Int(4);
    t.files = static_cast<int>(s.Int(5));
    t.events = static_cast<int>(s.Int(6));
    t.kept = s.Int(7) != 0;
    t.note = s.Text(8);
    return t;
}

// The where-clause of a recordings filter: fixed fragments chosen by which fields are set,
// and the values bound in the same order by BindRecordingFilter.
std::string RecordingWhere(const LibraryFilter& f, bool& byPlace) {
    // Pending rows (state 0) are left out in both cases, so a recording still being claimed does
    // not show up in a filtered list. State 2 is a missing recording.
    std::string where = f.withMissing ? " WHERE r.state IN (1, 2)" : " WHERE r.state = 1";
    // The range is half open and looks at the start alone. With from 1000 and to 2000, a recording
    // that starts at 1000 is in, one that starts at 2000 is out, and one that started at 990 and
    // runs past 1000 is out too.
    if (f.fromSec) {
        where += " AND r.start_sec >= ?";
    }
    if (f.toSec) {
        where += " AND r.start_sec < ?";
    }
    if (f.kind) {
        where += " AND r.category = ?";
    }
    if (f.keptOnly) {
        where += " AND r.kept = 1";
    }
    byPlace = f.near.has_value();
    if (byPlace) {
        // The R*Tree gives the ids whose box meets the square around the place (a set the
        // planner builds once, rather than a look-up per row of a date range).
        where +=
            " AND r.id IN (SELECT id FROM recording_boxes WHERE max_lat >= ? AND min_lat <= ? "
            "AND max_lon >= ? AND min_lon <= ?)";
    }
    // The text is only searched if something is left of it after quoting. BindRecordingFilter
    // makes the same test on the same result, so the MATCH parameter and its value appear together
    // or not at all.
    const std::string search = QuotedSearchText(f.text);
    if (!search.empty()) {
        where += " AND r.id IN (SELECT rowid FROM recording_notes WHERE recording_notes MATCH ?)";
    }
    return where;
}

// Returns the first free parameter number, which Recordings uses for LIMIT and OFFSET. With
// fromSec, kind and near set, the values take 1, 2 and 3 to 6, and 7 is returned. A condition
// added to RecordingWhere needs its bind at the same place in this order.
int BindRecordingFilter(Statement& s, const LibraryFilter& f) {
    int i = 1;
    if (f.fromSec) {
        s.Bind(i++, *f.fromSec);
    }
    if (f.toSec) {
        s.Bind(i++, *f.toSec);
    }
    if (f.kind) {
        s.Bind(i++, static_cast<int>(*f.kind));
    }
    if (f.near) {
        // The order fits an overlap test, in which each upper edge is compared with the square's
        // lower one and the reverse. A box from latitude 50.0 to 50.2 meets a square from 50.1 to
        // 50.3, because 50.2 >= 50.1 and 50.0 <= 50.3; longitude must overlap in the same way.
        const GeoBox bound = BoxAround(f.near->lat, f.near->lon, f.near->radiusKm);
        s.Bind(i++, bound.minLat);
        s.Bind(i++, bound.maxLat);
        s.Bind(i++, bound.minLon);
        s.Bind(i++, bound.maxLon);
    }
    const std::string search = QuotedSearchText(f.text);
    if (!search.empty()) {
        s.Bind(i++, search);
    }
    return i;
}

// The exact test after the R*Tree's rough one. The tree compares squares and stores its edges as
// 32-bit floats rounded outward, so it can offer too many rows, and this drops those beyond the
// radius. A recording without a box is never near.
bool NearEnough(const LibraryRecording& r, const NearPlace& near) {
    return r.box && DistanceToBoxKm(*r.box, near.lat, near.lon) <= near.radiusKm;
}

// A recordings row moves between three states: 0 pending, 1 imported, 2 missing. ClaimContent
// makes or takes over a pending row, SetClaimPath renews it, and MarkImported completes it or
// DropClaim deletes it. AddImported writes finished rows without a claim. Trip rows are derived
// data: after recordings are added or removed they stay as they were until RegroupTrips runs.
class SqliteLibraryIndex final : public LibraryIndex {
  public:
    explicit SqliteLibraryIndex(DatabasePtr db) : m_db(std::move(db)) {}

    // Decides who may import content with this hash. Looking up and writing happen under one write
    // lock, so of two connections claiming the same hash the second sees the first one's row. The
    // caller gets the row's id with each outcome except a failure before a row was found or
    // inserted.
    ClaimResult ClaimContent(const LibraryRecording& rec, const ClaimOwner& owner,
                             int64_t staleAfterSec) override {
        ClaimResult result;
        Transaction tx(db());
        if (!tx.begun()) {
            return Fail(result);
        }
        const int64_t now = NowUnixSec();
        Statement find(db(),
                       "SELECT id, state, claim_owner, claimed_sec, path FROM recordings "
                       "WHERE sha256 = ?");
        find.Bind(1, rec.sha256);
        const int rc = find.Step();
        if (rc == SQLITE_ROW) {
            result.id = find.Int(0);
            const auto state = static_cast<RecordingState>(find.Int(1));
            const std::string holder = find.Text(2);
            const int64_t claimedSec = find.Int(3);
            const std::string earlierPath = find.Text(4);
            // Returning without a commit is fine here and below: nothing has been written, and the
            // destructor's rollback just gives the lock back.
            if (state == RecordingState::Imported) {
                result.outcome = ClaimOutcome::AlreadyStored;
                return result;
            }
            // Another owner keeps its claim only while it is not known to be gone and the claim is
            // fresh enough. With now at 10000 and staleAfterSec at 600, a claim from 9400 still
            // holds and one from 9399 may be taken over. A claim under the caller's own token is
            // simply taken again.
            if (state == RecordingState::Pending && holder != owner.token &&
                !ClaimOwnerIsGone(holder) && claimedSec >= now - staleAfterSec) {
                result.outcome = ClaimOutcome::HeldByOther;
                return result;
            }
            // Reported only when the claim comes from a different owner, so the caller learns
            // which path that owner had noted.
            if (state == RecordingState::Pending && holder != owner.token) {
                result.earlierPath = earlierPath;
            }
            Statement take(db(),
                           "UPDATE recordings SET state = 0, claim_owner = ?, "
                           "claimed_sec = ?, path = ? WHERE id = ?");
            take.Bind(1, owner.token);
            take.Bind(2, now);
            // A pending row keeps its noted path until SetClaimPath or MarkImported replaces it. A
            // missing recording starts afresh with the new path.
            take.Bind(3, state == RecordingState::Pending ? earlierPath : rec.relativePath);
            take.Bind(4, result.id);
            if (!take.Run() || !tx.Commit()) {
                return Fail(result);
            }
            result.outcome = ClaimOutcome::Claimed;
            return result;
        }
        // Anything but "no row" is a failed lookup. Going on to the insert would treat an error as
        // proof that the hash is new.
        if (rc != SQLITE_DONE) {
            return Fail(result);
        }
        // The row starts in state 0 with the owner's token and the time. kept and note get their
        // column defaults, and the box stays NULL until MarkImported fills it in.
        Statement insert(
            db(),
            "INSERT INTO recordings (path, sha256, size_bytes, card, category, start_sec, "
            "end_sec, length_sec, channels, codec, head_sha256, original_name, state, "
            "claim_owner, claimed_sec) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
        insert.Bind(1, rec.relativePath);
        insert.Bind(2, rec.sha256);
        insert.Bind(3, rec.sizeBytes);
        insert.Bind(4, rec.card);
        insert.Bind(5, static_cast<int>(rec.kind));
        insert.Bind(6, rec.startSec);
        insert.Bind(7, rec.endSec);
        insert.Bind(8, rec.lengthSec);
        insert.Bind(9, rec.channels);
        insert.Bind(10, rec.codec);
        insert.Bind(11, rec.headSha256);
        insert.Bind(12, rec.originalName);
        insert.Bind(13, owner.token);
        insert.Bind(14, now);
        if (!insert.Run()) {
            return Fail(result);
        }
        // The insert triggers write rows of their own, but SQLite restores this value when a
        // trigger ends, so it is the id of the recordings row. It must be read before another
        // insert on this connection.
        result.id = sqlite3_last_insert_rowid(db());
        if (!tx.Commit()) {
            return Fail(result);
        }
        result.outcome = ClaimOutcome::Claimed;
        return result;
    }

    // Also sets the claim time to now, so a long import that calls this begins a new stale period.
    // Only a pending row is changed; for one that has been imported or deleted the call returns
    // false.
    bool SetClaimPath(int64_t id, const std::string& relativePath) override {
        Statement s(db(),
                    "UPDATE recordings SET path = ?, claimed_sec = ? "
                    "WHERE id = ? AND state = 0");
        s.Bind(1, relativePath);
        s.Bind(2, NowUnixSec());
        s.Bind(3, id);
        return Checked(s.Run() && sqlite3_changes(db()) == 1);
    }

    // Completes a claim: the row and its event row change in one transaction, so neither is seen
    // without the other. The row is found by rec.id; its hash, kept flag and note stay as they
    // are, whatever rec holds for them.
    bool MarkImported(const LibraryRecording& rec) override {
        Transaction tx(db());
        if (!tx.begun()) {
            return Checked(false);
        }
        Statement s(db(),
                    "UPDATE recordings SET path = ?, state = 1, claim_owner = '', "
                    "size_bytes = ?, card = ?, category = ?, start_sec = ?, end_sec = ?, "
                    "length_sec = ?, channels = ?, codec = ?, head_sha256 = ?, "
                    "original_name = ?, min_lat = ?, max_lat = ?, min_lon = ?, max_lon = ? "
                    "WHERE id = ?");
        s.Bind(1, rec.relativePath);
        s.Bind(2, rec.sizeBytes);
        s.Bind(3, rec.card);
        s.Bind(4, static_cast<int>(rec.kind));
        s.Bind(5, rec.startSec);
        s.Bind(6, rec.endSec);
        s.Bind(7, rec.lengthSec);
        s.Bind(8, rec.channels);
        s.Bind(9, rec.codec);
        s.Bind(10, rec.headSha256);
        s.Bind(11, rec.originalName);
        if (rec.box) {
            s.Bind(12, rec.box->minLat);
            s.Bind(13, rec.box->maxLat);
            s.Bind(14, rec.box->minLon);
            s.Bind(15, rec.box->maxLon);
        } else {
            // Writing NULL clears a box from an earlier import. The update trigger then removes
            // the recording from recording_boxes and adds nothing back.
            for (int i = 12; i <= 15; ++i) {
                s.BindNull(i);
            }
        }
        s.Bind(16, rec.id);
        // An UPDATE that matches no row is no error to SQLite, so the count is what reveals an
        // unknown id. It covers only the rows of this statement, not those the triggers touch.
        if (!s.Run() || sqlite3_changes(db()) != 1) {
            return Checked(false);
        }
        // A recording imported before may already have an event row, and inserting a second would
        // break the primary key. Deleting first also removes the event if the recording is now of
        // another kind. Finding nothing to delete is fine.
        Statement clear(db(), "DELETE FROM events WHERE recording_id = ?");
        clear.Bind(1, rec.id);
        if (!clear.Run()) {
            return Checked(false);
        }
        if (rec.kind == LibraryKind::Event) {
            Statement event(db(),
                            "INSERT INTO events (recording_id, time_sec, lat, lon) "
                            "VALUES (?, ?, ?, ?)");
            event.Bind(1, rec.id);
            event.Bind(2, rec.startSec);
            event.Bind(3, rec.eventLat);
            event.Bind(4, rec.eventLon);
            if (!event.Run()) {
                return Checked(false);
            }
        }
        return Checked(tx.Commit());
    }

    // All or nothing: one hash that is already stored, or that occurs twice in the list, breaks
    // the UNIQUE rule and rolls back the whole batch. Unlike a claim, this takes over kept and
    // note from the given recordings. An empty list succeeds.
    bool AddImported(const std::vector<LibraryRecording>& recordings) override {
        Transaction tx(db());
        if (!tx.begun()) {
            return Checked(false);
        }
        // Both statements are prepared once and reused for each recording, which is why they are
        // reset at the end of each use.
        Statement insert(
            db(),
            "INSERT INTO recordings (path, sha256, size_bytes, card, category, start_sec, "
            "end_sec, length_sec, channels, codec, kept, note, head_sha256, original_name, "
            "state, min_lat, max_lat, min_lon, max_lon) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)");
        Statement event(db(),
                        "INSERT INTO events (recording_id, time_sec, lat, lon) "
                        "VALUES (?, ?, ?, ?)");
        for (const LibraryRecording& rec : recordings) {
            insert.Bind(1, rec.relativePath);
            insert.Bind(2, rec.sha256);
            insert.Bind(3, rec.sizeBytes);
            insert.Bind(4, rec.card);
            insert.Bind(5, static_cast<int>(rec.kind));
            insert.Bind(6, rec.startSec);
            insert.Bind(7, rec.endSec);
            insert.Bind(8, rec.lengthSec);
            insert.Bind(9, rec.channels);
            insert.Bind(10, rec.codec);
            insert.Bind(11, rec.kept ? 1 : 0);
            insert.Bind(12, rec.note);
            insert.Bind(13, rec.headSha256);
            insert.Bind(14, rec.originalName);
            // No else branch is needed: parameters 15 to 18 are unbound on the first pass and
            // cleared by Reset on later ones, so a recording without a box stores NULL and not its
            // predecessor's edges.
            if (rec.box) {
                insert.Bind(15, rec.box->minLat);
                insert.Bind(16, rec.box->maxLat);
                insert.Bind(17, rec.box->minLon);
                insert.Bind(18, rec.box->maxLon);
            }
            if (!insert.Run()) {
                return Checked(false);
            }
            insert.Reset();
            if (rec.kind == LibraryKind::Event) {
                // Read before the event insert, which sets the value itself.
                event.Bind(1, static_cast<int64_t>(sqlite3_last_insert_rowid(db())));
                event.Bind(2, rec.startSec);
                event.Bind(3, rec.eventLat);
                event.Bind(4, rec.eventLon);
                if (!event.Run()) {
                    return Checked(false);
                }
                event.Reset();
            }
        }
        return Checked(tx.Commit());
    }

    // The state test protects a finished recording from being deleted by a late call. If nothing
    // matches, the call still succeeds, so it may be repeated.
    bool DropClaim(int64_t id) override {
        Statement s(db(), "DELETE FROM recordings WHERE id = ? AND state = 0");
        s.Bind(1, id);
        return Checked(s.Run());
    }

    // Lists the claims of every owner, oldest row first, not just the caller's.
    std::vector<LibraryRecording> PendingRecordings() override {
        return Select(std::string("SELECT ") + kRecordingColumns + kRecordingFrom +
                          " WHERE r.state = 0 ORDER BY r.id",
                      [](Statement&) {});
    }

    // Lets a card's file be recognised without hashing all of it: card, name, size and the hash of
    // its head must all agree. Only imported rows count, so a file whose recording is pending or
    // missing is not reported as present.
    bool HasCardFile(const std::string& card, const std::string& originalName, int64_t sizeBytes,
                     const std::string& headSha256) override {
        Statement s(db(),
                    "SELECT 1 FROM recordings WHERE card = ? AND original_name = ? AND "
                    "size_bytes = ? AND head_sha256 = ? AND state = 1 LIMIT 1");
        s.Bind(1, card);
        s.Bind(2, originalName);
        s.Bind(3, sizeBytes);
        s.Bind(4, headSha256);
        return s.Step() == SQLITE_ROW;
    }

    // The hash is UNIQUE, so at most one row comes back. No state is tested here or in
    // RecordingById, so pending and missing recordings are found as well; callers look at the
    // state themselves.
    std::optional<LibraryRecording> RecordingByHash(const std::string& sha256) override {
        return First(Select(
            std::string("SELECT ") + kRecordingColumns + kRecordingFrom + " WHERE r.sha256 = ?",
            [&](Statement& s) { s.Bind(1, sha256); }));
    }

    std::optional<LibraryRecording> RecordingById(int64_t id) override {
        return First(
            Select(std::string("SELECT ") + kRecordingColumns + kRecordingFrom + " WHERE r.id = ?",
                   [&](Statement& s) { s.Bind(1, id); }));
    }

    // The id breaks ties between equal start times, which keeps the order the same from call to
    // call.
    std::vector<LibraryRecording> AllRecordings() override {
        return Select(std::string("SELECT ") + kRecordingColumns + kRecordingFrom +
                          " WHERE r.state IN (1, 2) ORDER BY r.start_sec, r.id",
                      [](Statement&) {});
    }

    std::vector<LibraryRecording> RecordingsInFolder(const std::string& folder) override {
        // The folder's rows by the path's prefix, compared as text (no pattern characters of
        // the path matter).
        const std::string prefix = folder + "/";
        // The slash added to the folder keeps 2024/05/1 from also matching 2024/05/10, and the
        // instr test leaves out files in deeper folders.
        return Select(std::string("SELECT ") + kRecordingColumns + kRecordingFrom +
                          " WHERE r.state = 1 AND substr(r.path, 1, ?) = ? AND "
                          "instr(substr(r.path, ? + 1), '/') = 0 ORDER BY r.path",
                      [&](Statement& s) {
                          s.Bind(1, static_cast<int64_t>(prefix.size()));
                          s.Bind(2, prefix);
                          s.Bind(3, static_cast<int64_t>(prefix.size()));
                      });
    }

    // Sets path and state together, so a recording can be marked missing, or found again
    // elsewhere, in one step. An id that is not stored changes nothing and still returns true.
    bool SetLocation(int64_t id, const std::string& relativePath, RecordingState state) override {
        Statement s(db(), "UPDATE recordings SET path = ?, state = ? WHERE id = ?");
        s.Bind(1, relativePath);
        s.Bind(2, static_cast<int>(state));
        s.Bind(3, id);
        return Checked(s.Run());
    }

    // The events table has no foreign key, so its rows are deleted here by hand; the notes and
    // boxes are handled by triggers. Ids that are not stored are passed over. Trip rows keep their
    // old counts until RegroupTrips.
    bool RemoveRecordings(const std::vector<int64_t>& ids) override {
        Transaction tx(db());
        if (!tx.begun()) {
            return Checked(false);
        }
        Statement remove(db(), "DELETE FROM recordings WHERE id = ?");
        Statement removeEvent(db(), "DELETE FROM events WHERE recording_id = ?");
        for (int64_t id : ids) {
            remove.Bind(1, id);
            removeEvent.Bind(1, id);
            if (!remove.Run() || !removeEvent.Run()) {
                return Checked(false);
            }
            remove.Reset();
            removeEvent.Reset();
        }
        return Checked(tx.Commit());
    }

    // Rebuilds all trips from the imported and missing recordings. GroupTrips decides which belong
    // together; this method turns its answer back into rows. Old trips are deleted and new ones
    // written in one transaction, so other connections see either the old set or the new one. Trip
    // ids change with each run, while the key, the first recording's hash, does not as long as
    // that recording stays first.
    bool RegroupTrips() override {
        struct Row {
            int64_t id;
            std::string sha256;
        };
        std::vector<Row> rows;
        std::vector<TripRecording> input;
        {
            Statement s(db(),
                        "SELECT id, sha256, category, start_sec, length_sec FROM "
                        "recordings WHERE state IN (1, 2) ORDER BY start_sec, id");
            while (s.Step() == SQLITE_ROW) {
                TripRecording t;
                // The entry is the position in rows, not the database id. GroupTrips hands these
                // numbers back in Trip::entries, and they are used below to find the id and the
                // hash, so both lists must grow together.
                t.entry = static_cast<int>(rows.size());
                t.category = static_cast<RecordingCategory>(std::clamp<int64_t>(s.Int(2), 0, 2));
                t.startSec = s.Int(3);
                t.durationSec = static_cast<int>(s.Int(4));
                input.push_back(t);
                rows.push_back({s.Int(0), s.Text(1)});
            }
        }
        const std::vector<Trip> trips = GroupTrips(std::move(input));
        Transaction tx(db());
        // Clearing the old links first matters for recordings that end up in no trip: they would
        // otherwise keep the id of a deleted one, which a new trip may be given again. The WHERE
        // spares rows that are already NULL.
        if (!tx.begun() || !Exec(db(), "DELETE FROM trips") ||
            !Exec(db(), "UPDATE recordings SET trip_id = NULL WHERE trip_id IS NOT NULL")) {
            return Checked(false);
        }
        Statement insert(db(),
                         "INSERT INTO trips (first_sha256, category, start_sec, end_sec, "
                         "files, events) VALUES (?, ?, ?, ?, ?, ?)");
        // This runs once for each recording. It touches neither the note nor the box columns, so
        // no trigger fires and the search tables are not rewritten.
        Statement member(db(), "UPDATE recordings SET trip_id = ? WHERE id = ?");
        for (const Trip& trip : trips) {
            // front() below needs at least one entry.
            if (trip.entries.empty()) {
                continue;
            }
            insert.Bind(1, rows[static_cast<size_t>(trip.entries.front())].sha256);
            // A trip is stored as Park or Drive, never as Event. Whether it holds events is told
            // by its count, which is what Trips filters on.
            insert.Bind(2,
                        static_cast<int>(trip.category == TripCategory::Park ? LibraryKind::Park
                                                                             : LibraryKind::Drive));
            insert.Bind(3, trip.startSec);
            insert.Bind(4, trip.endSec);
            insert.Bind(5, static_cast<int64_t>(trip.entries.size()));
            insert.Bind(6, trip.eventCount);
            if (!insert.Run()) {
                return Checked(false);
            }
            ResetStatement(insert);
            const int64_t tripId = sqlite3_last_insert_rowid(db());
            for (int entry : trip.entries) {
                member.Bind(1, tripId);
                member.Bind(2, rows[static_cast<size_t>(entry)].id);
                if (!member.Run()) {
                    return Checked(false);
                }
                ResetStatement(member);
            }
        }
        return Checked(tx.Commit());
    }

    // Counts recordings for each day that has any, in ascending order. The filter's limit and
    // offset are set aside, since a page of recordings would give wrong totals. Without a place
    // the database counts; with one the rows must pass through Recordings, because only there the
    // exact distance is checked.
    std::vector<LibraryDay> Days(const LibraryFilter& filter) override {
        LibraryFilter all = filter;
        all.limit = -1;
        all.offset = 0;
        std::map<int64_t, int> counts;
        if (!filter.near) {
            bool byPlace = false;
            const std::string where = RecordingWhere(all, byPlace);
            // SQLite's integer division rounds toward zero, but days before 1970 need rounding
            // down, so 1 is taken off for a negative time that is not a whole number of days.
            // Second -1 gives 0 - 1 = -1, and -86400 gives -1 - 0 = -1, the same day. The filter's
            // conditions name only recordings, so events is not joined.
            Statement s(db(), ("SELECT r.start_sec / 86400 - (r.start_sec < 0 AND "
                               "r.start_sec % 86400 != 0), COUNT(*) FROM recordings r" +
                               where + " GROUP BY 1 ORDER BY 1")
                                  .c_str());
            BindRecordingFilter(s, all);
            while (s.Step() == SQLITE_ROW) {
                counts[s.Int(0)] = static_cast<int>(s.Int(1));
            }
        } else {
            for (const LibraryRecording& r : Recordings(all)) {
                // The same rounding down as in the SQL above, so both ways agree: -1 gives -(86400
                // / 86400) = -1, and -86401 gives -(172800 / 86400) = -2.
                const int64_t day =
                    r.startSec >= 0 ? r.startSec / 86400 : -((-r.startSec + 86399) / 86400);
                ++counts[day];
            }
        }
        std::vector<LibraryDay> days;
        for (const auto& [day, count] : counts) {
            const std::string folder = DayFolderOf(day * 86400);  // "YYYY/MM/DD"
            LibraryDay d;
            // The parts are cut out by fixed position, so this depends on the folder's exact
            // layout. std::stoi reads in base ten, so "08" becomes 8.
            d.year = std::stoi(folder.substr(0, 4));
            d.month = std::stoi(folder.substr(5, 2));
            d.day = std::stoi(folder.substr(8, 2));
            d.recordings = count;
            days.push_back(d);
        }
        return days;
    }

    // Returns matching recordings by start time. Days and Trips call it too when a place is given,
    // so the distance rule is applied in this one loop.
    std::vector<LibraryRecording> Recordings(const LibraryFilter& filter) override {
        bool byPlace = false;
        const std::string where = RecordingWhere(filter, byPlace);
        std::string sql = std::string("SELECT ") + kRecordingColumns + kRecordingFrom;
        sql += where + " ORDER BY r.start_sec, r.id";
        // Without a place the database pages; with one, the exact distance is checked here,
        // so the rows are counted here too.
        const bool pageHere = byPlace;
        if (!pageHere && filter.limit >= 0) {
            sql += " LIMIT ? OFFSET ?";
        }
        Statement s(db(), sql.c_str());
        // The filter's values come first, as in the SQL text; next is then the number of the LIMIT
        // parameter, and OFFSET follows it.
        const int next = BindRecordingFilter(s, filter);
        if (!pageHere && filter.limit >= 0) {
            s.Bind(next, filter.limit);
            s.Bind(next + 1, std::max(0, filter.offset));
        }
        std::vector<LibraryRecording> out;
        int skipped = 0;
        while (s.Step() == SQLITE_ROW) {
            LibraryRecording r = ReadRecording(s);
            if (pageHere) {
                // The distance is tested before the offset is counted, so rows that are only
                // inside the corners of the square use up no place on a page. If A, B, C and D are
                // near, offset 1 and limit 2 skip A, return B and C, and stop before D is read.
                if (!NearEnough(r, *filter.near)) {
                    continue;
                }
                if (skipped < filter.offset) {
                    ++skipped;
                    continue;
                }
            }
            out.push_back(std::move(r));
            if (pageHere && filter.limit >= 0 && static_cast<int>(out.size()) >= filter.limit) {
                break;
            }
        }
        return out;
    }

    // Filters trips in two stages: the SQL handles time, kind, kept and note, and the loop handles
    // place and paging. Paging stays out of the SQL because a trip has no box of its own, so
    // nearness is known only through its recordings.
    std::vector<LibraryTrip> Trips(const LibraryFilter& filter) override {
        std::string sql = kTripColumns;
        // A condition that is always true, so each one after it can start with AND.
        sql += " WHERE 1";
        // A trip counts when any part of it reaches into the range, unlike a recording, which goes
        // by its start. A trip from 900 to 1100 is found with fromSec 1000.
        if (filter.fromSec) {
            sql += " AND t.end_sec >= ?";
        }
        if (filter.toSec) {
            sql += " AND t.start_sec < ?";
        }
        if (filter.kind) {
            // No trip has the category Event, so that choice asks for trips with at least one
            // event and takes no parameter. The bind below leaves it out for the same reason;
            // binding it would shift the search text to a wrong number.
            sql += *filter.kind == LibraryKind::Event ? " AND t.events > 0" : " AND t.category = ?";
        }
        // A trip without a mark row has NULL here, which does not equal 1, so it is left out.
        if (filter.keptOnly) {
            sql += " AND m.kept = 1";
        }
        const std::string search = QuotedSearchText(filter.text);
        if (!search.empty()) {
            sql += " AND m.id IN (SELECT rowid FROM trip_notes WHERE trip_notes MATCH ?)";
        }
        sql += " ORDER BY t.start_sec, t.id";
        std::set<int64_t> nearTrips;
        // Only place and time are handed on, because kind, kept and text are judged on the trip
        // itself. Missing recordings are included since RegroupTrips puts them into trips too.
        // Recordings in no trip add 0 to the set, which matches no trip's id.
        if (filter.near) {
            LibraryFilter place;
            place.near = filter.near;
            place.fromSec = filter.fromSec;
            place.toSec = filter.toSec;
            place.withMissing = true;
            for (const LibraryRecording& r : Recordings(place)) {
                nearTrips.insert(r.tripId);
            }
        }
        Statement s(db(), sql.c_str());
        int i = 1;
        if (filter.fromSec) {
            s.Bind(i++, *filter.fromSec);
        }
        if (filter.toSec) {
            s.Bind(i++, *filter.toSec);
        }
        if (filter.kind && *filter.kind != LibraryKind::Event) {
            s.Bind(i++, static_cast<int>(*filter.kind));
        }
        if (!search.empty()) {
            s.Bind(i++, search);
        }
        std::vector<LibraryTrip> out;
        int skipped = 0;
        while (s.Step() == SQLITE_ROW) {
            LibraryTrip t = ReadTrip(s);
            if (filter.near && !nearTrips.contains(t.id)) {
                continue;
            }
            // Counted after the place test, so the offset skips only trips that would have been
            // returned.
            if (skipped < filter.offset) {
                ++skipped;
                continue;
            }
            out.push_back(std::move(t));
            if (filter.limit >= 0 && static_cast<int>(out.size()) >= filter.limit) {
                break;
            }
        }
        return out;
    }

    // The key is the lasting name of a trip; ids do not survive RegroupTrips.
    std::optional<LibraryTrip> TripByKey(const std::string& key) override {
        Statement s(db(), (std::string(kTripColumns) + " WHERE t.first_sha256 = ?").c_str());
        s.Bind(1, key);
        if (s.Step() != SQLITE_ROW) {
            return std::nullopt;
        }
        return ReadTrip(s);
    }

    // Returns false for an id that is not stored, as SetRecordingNote does: the count must be
    // exactly one row.
    bool SetRecordingKept(int64_t id, bool kept) override {
        Statement s(db(), "UPDATE recordings SET kept = ? WHERE id = ?");
        s.Bind(1, kept ? 1 : 0);
        s.Bind(2, id);
        return Checked(s.Run() && sqlite3_changes(db()) == 1);
    }

    // Changing the note fires the trigger that replaces its old words in recording_notes, so a
    // search finds the new text at once.
    bool SetRecordingNote(int64_t id, const std::string& note) override {
        Statement s(db(), "UPDATE recordings SET note = ? WHERE id = ?");
        s.Bind(1, note);
        s.Bind(2, id);
        return Checked(s.Run() && sqlite3_changes(db()) == 1);
    }

    // Makes the mark row on first use and afterwards changes kept alone, so an existing note is
    // preserved. The key is not checked against trips.
    bool SetTripKept(const std::string& key, bool kept) override {
        Statement s(db(),
                    "INSERT INTO trip_marks (first_sha256, kept) VALUES (?, ?) "
                    "ON CONFLICT (first_sha256) DO UPDATE SET kept = excluded.kept");
        s.Bind(1, key);
        s.Bind(2, kept ? 1 : 0);
        return Checked(s.Run());
    }

    // The counterpart of SetTripKept: kept is left alone, and is 0 in a new row. Both branches
    // reach the search table, the insert through the insert trigger and the conflict through the
    // update trigger.
    bool SetTripNote(const std::string& key, const std::string& note) override {
        Statement s(db(),
                    "INSERT INTO trip_marks (first_sha256, note) VALUES (?, ?) "
                    "ON CONFLICT (first_sha256) DO UPDATE SET note = excluded.note");
        s.Bind(1, key);
        s.Bind(2, note);
        return Checked(s.Run());
    }

    // RememberCard, SetCardImported and SetImportOffer each create the card's row if needed and
    // otherwise change only their own column. They can therefore be called in any order without
    // wiping what the others stored.
    bool RememberCard(const std::string& id, const std::string& label) override {
        Statement s(db(),
                    "INSERT INTO cards (id, label) VALUES (?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET label = excluded.label");
        s.Bind(1, id);
        s.Bind(2, label);
        return Checked(s.Run());
    }

    std::optional<LibraryCard> Card(const std::string& id) override {
        Statement s(db(), "SELECT id, label, last_import_sec, offer FROM cards WHERE id = ?");
        s.Bind(1, id);
        if (s.Step() != SQLITE_ROW) {
            return std::nullopt;
        }
        LibraryCard card;
        card.id = s.Text(0);
        card.label = s.Text(1);
        card.lastImportUnixSec = s.Int(2);
        card.offer = static_cast<ImportOffer>(std::clamp<int64_t>(s.Int(3), 0, 2));
        return card;
    }

    bool SetCardImported(const std::string& id, int64_t unixSec) override {
        Statement s(db(),
                    "INSERT INTO cards (id, last_import_sec) VALUES (?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET last_import_sec = excluded.last_import_sec");
        s.Bind(1, id);
        s.Bind(2, unixSec);
        return Checked(s.Run());
    }

    bool SetImportOffer(const std::string& id, ImportOffer offer) override {
        Statement s(db(),
                    "INSERT INTO cards (id, offer) VALUES (?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET offer = excluded.offer");
        s.Bind(1, id);
        s.Bind(2, static_cast<int>(offer));
        return Checked(s.Run());
    }

    // A card that has not been stored yet is treated as Ask.
    ImportOffer ImportOfferOf(const std::string& id) override {
        const std::optional<LibraryCard> card = Card(id);
        return card ? card->offer : ImportOffer::Ask;
    }

    // A setting that has not been stored keeps the value a new SpaceLimit starts with, so an empty
    // settings table yields the defaults.
    SpaceLimit GetSpaceLimit() override {
        SpaceLimit limit;
        Statement s(db(),
                    "SELECT key, value FROM settings WHERE key IN "
                    "('space_max_bytes', 'space_max_age_days')");
        while (s.Step() == SQLITE_ROW) {
            if (s.Text(0) == "space_max_bytes") {
                limit.maxBytes = s.Int(1);
            } else {
                limit.maxAgeDays = static_cast<int>(s.Int(1));
            }
        }
        return limit;
    }

    // Both values are written in one transaction, so GetSpaceLimit on another connection does not
    // get a new size limit together with an old age limit.
    bool SetSpaceLimit(const SpaceLimit& limit) override {
        Transaction tx(db());
        Statement s(db(),
                    "INSERT INTO settings (key, value) VALUES (?, ?) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        s.Bind(1, std::string("space_max_bytes"));
        s.Bind(2, limit.maxBytes);
        // begun() is tested before the first Run; without a transaction that statement would
        // commit by itself.
        if (!tx.begun() || !s.Run()) {
            return Checked(false);
        }
        ResetStatement(s);
        s.Bind(1, std::string("space_max_age_days"));
        s.Bind(2, limit.maxAgeDays);
        return Checked(s.Run() && tx.Commit());
    }

    std::string LastError() const override { return m_lastError; }

  private:
    sqlite3* db() const { return m_db.get(); }

    static void ResetStatement(Statement& s) { s.Reset(); }

    // Passes the result through and saves SQLite's message on failure. The message must be taken
    // at once, because the next call on the connection, including the rollback of a leaving
    // Transaction, replaces it. Success does not clear an earlier message.
    bool Checked(bool ok) {
        if (!ok) {
            m_lastError = sqlite3_errmsg(db());
        }
        return ok;
    }
    // Takes the result by value, so an id that was already found stays in it next to the Failed
    // outcome.
    ClaimResult Fail(ClaimResult result) {
        Checked(false);
        result.outcome = ClaimOutcome::Failed;
        return result;
    }

    // Runs a query over kRecordingColumns and collects its rows. The SQL must select exactly those
    // columns, since ReadRecording reads by position; bind sets the values before the first step.
    template <typename Binder>
    std::vector<LibraryRecording> Select(const std::string& sql, Binder bind) {
        Statement s(db(), sql.c_str());
        bind(s);
        std::vector<LibraryRecording> out;
        while (s.Step() == SQLITE_ROW) {
            out.push_back(ReadRecording(s));
        }
        return out;
    }
    static std::optional<LibraryRecording> First(std::vector<LibraryRecording> rows) {
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    }

    DatabasePtr m_db;         // this object's connection; used by one thread at a time
    std::string m_lastError;  // the same thread's
};

// Runs the steps a library still lacks, each in its own transaction together with its new version
// number. If one fails or the program stops, the file stays at the last complete version and the
// next opening goes on from there. A new file has user_version 0 and starts at step 1; a library
// of version 1 starts at step 2.
bool Migrate(sqlite3* db, std::string& error) {
    int version = 0;
    {
        Statement s(db, "PRAGMA user_version");
        if (s.Step() == SQLITE_ROW) {
            version = static_cast<int>(s.Int(0));
        }
    }
    // A newer schema is refused before anything is written to its tables, since this code cannot
    // know what rules they follow.
    if (version > kLibrarySchemaVersion) {
        error = "the library was written by a later version of the program";
        return false;
    }
    for (int next = version + 1; next <= kLibrarySchemaVersion; ++next) {
        Transaction tx(db);
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(next);
        if (!tx.begun() || !Exec(db, LibraryMigrationSql(next)) || !Exec(db, setVersion.c_str()) ||
            !tx.Commit()) {
            error = sqlite3_errmsg(db);
            return false;
        }
    }
    return true;
}

}  // namespace

// Versions count from 1 and the array from 0, so version 2 is entry 1. Numbers outside the list
// give null.
const char* LibraryMigrationSql(int version) {
    if (version < 1 || version > static_cast<int>(std::size(kMigrations))) {
        return nullptr;
    }
    return kMigrations[version - 1];
}

// Returns a ready index or null, with the reason in error if the caller passed one. The file is
// created if it is not there, but its folder must exist.
std::unique_ptr<LibraryIndex> OpenSqliteLibraryIndex(const std::string& libraryFolder,
                                                     std::string* error) {
    std::string reason;
    const std::string path = libraryFolder + "/" + kLibraryIndexFileName;
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so a connection must not be used
    // by two threads at the same time. Threads that work side by side each need an index of their
    // own.
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Taken over before rc is looked at, because a failed open usually still leaves a handle that
    // has to be closed. The handle can be null when memory runs out, hence the fixed text below.
    DatabasePtr db(raw);
    if (rc != SQLITE_OK) {
        if (error) {
            *error = raw ? sqlite3_errmsg(raw) : "cannot open the library's index";
        }
        return nullptr;
    }
    // Writers of other connections are waited for (a busy handler, not a poll of ours); the
    // full synchronous mode makes a committed mark survive a power cut.
    sqlite3_busy_timeout(db.get(), 30000);
    if (!Exec(db.get(), "PRAGMA journal_mode = WAL") ||
        !Exec(db.get(), "PRAGMA synchronous = FULL") || !Migrate(db.get(), reason)) {
        if (error) {
            *error = reason.empty() ? sqlite3_errmsg(db.get()) : reason;
        }
        return nullptr;
    }
    return std::make_unique<SqliteLibraryIndex>(std::move(db));
}

// The folder is captured by value, so the factory may outlive the caller's string. Each call opens
// a new connection, which gives each thread its own index on the same file; a failed opening
// yields null.
LibraryIndexFactory SqliteLibraryIndexFactory(const std::string& libraryFolder) {
    return [libraryFolder]() { return OpenSqliteLibraryIndex(libraryFolder); };
}

}  // namespace kestro
