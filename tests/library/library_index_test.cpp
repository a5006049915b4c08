// The library's index through its interface: the filters of the lists, the marks and their
// survival across regrouping, the claims that store one content once, the space plan, and
// (SQLite) a version-1 library brought up to date.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "library/space_limit.h"
#include "library/sqlite_library_index.h"
#include "tests/library/library_test_support.h"
#include "trips/trips.h"

namespace kestro {
namespace {

using test::LibraryBackEnd;
using test::TempFolder;

int64_t At(const char* name) {
    // A name without a readable time makes value() throw, so a mistyped name stops the test
    // instead of giving a wrong time.
    return RecordingNameTime(name).value();
}

std::string Hash(int n) {
    // Pads the number with 'a' to 64 characters, the length of a SHA-256 in hex: Hash(7) is 63
    // times 'a' and then 7. Different numbers give different hashes, as the padding has no digits.
    std::string hex = std::to_string(n);
    return std::string(64 - hex.size(), 'a') + hex;
}

// What a test says about one recording. No box stands for a recording without a place, and an
// empty note is not stored at all.
struct Row {
    const char* name;  // "YYYYMMDD_HHMMSS_X.CDR"
    LibraryKind kind;
    int lengthSec;
    std::optional<GeoBox> box;
    std::string note;
    int64_t sizeBytes = 1000;
};

// Stores a row as an importer does: claim, then mark imported. Returns its id.
int64_t AddRow(LibraryIndex& index, const Row& row, int n) {
    // Each row of one index needs its own n, since the hash is made from it and a second claim of
    // the same content would not come back as Claimed.
    LibraryRecording rec;
    rec.startSec = At(row.name);
    rec.relativePath = DayFolderOf(rec.startSec) + "/" + row.name;
    rec.sha256 = Hash(n);
    rec.sizeBytes = row.sizeBytes;
    rec.kind = row.kind;
    rec.lengthSec = row.lengthSec;
    rec.endSec = rec.startSec + row.lengthSec;
    rec.originalName = row.name;
    rec.card = "card-1";
    // The offset keeps the hash of the file's head apart from the full hashes, as long as the
    // tests number their rows below 5000.
    rec.headSha256 = Hash(n + 5000);
    const ClaimResult claim = index.ClaimContent(rec, ThisProcessClaimOwner(), 600);
    EXPECT_EQ(claim.outcome, ClaimOutcome::Claimed);
    // The claim made the row, and MarkImported needs its id to complete it. The box is set only
    // after the claim, so it can reach the index only through MarkImported.
    rec.id = claim.id;
    rec.box = row.box;
    EXPECT_TRUE(index.MarkImported(rec)) << index.LastError();
    if (!row.note.empty()) {
        EXPECT_TRUE(index.SetRecordingNote(rec.id, row.note));
    }
    return rec.id;
}

std::vector<std::string> Names(const std::vector<LibraryRecording>& rows) {
    std::vector<std::string> names;
    for (const LibraryRecording& r : rows) {
        names.push_back(r.originalName);
    }
    return names;
}

class LibraryIndexTest : public ::testing::TestWithParam<LibraryBackEnd> {
  protected:
    void SetUp() override {
        index = GetParam().open(folder.path());
        ASSERT_TRUE(index);
    }
    // A small library: two days of driving around one town, a park period, an event.
    void Fill() {
        // The corners are given as lowest and highest latitude, then lowest and highest longitude.
        // Each box is about a kilometre or two wide.
        const GeoBox town{48.100, 48.110, 11.500, 11.510};
        const GeoBox far{52.50, 52.52, 13.40, 13.42};
        const std::vector<Row> rows = {
            {"20261130_120000_I.CDR", LibraryKind::Drive, 60, town, "bridge over the river"},
            {"20261130_120100_I.CDR", LibraryKind::Drive, 60, town, ""},
            {"20261130_120200_E.CDR", LibraryKind::Event, 30, town, "crash \"near\" miss"},
            {"20261130_180000_P.PDR", LibraryKind::Park, 60, std::nullopt, "parked AND NOT"},
            {"20261201_090000_I.CDR", LibraryKind::Drive, 60, far, "city trip"},
            {"20261202_090000_I.CDR", LibraryKind::Drive, 60, std::nullopt, ""},
        };
        // A row's position is also its place in ids and its hash number, and the rows are in time
        // order. The tests rely on this when they write ids[4] for the drive in the far town.
        for (size_t i = 0; i < rows.size(); ++i) {
            ids.push_back(AddRow(*index, rows[i], static_cast<int>(i)));
        }
        // Adding rows does not group them here, so trips and trip ids are asked for once all six
        // are stored.
        ASSERT_TRUE(index->RegroupTrips());
    }
    TempFolder folder;
    std::unique_ptr<LibraryIndex> index;
    std::vector<int64_t> ids;
};

TEST_P(LibraryIndexTest, FiltersListInTimeOrder) {
    Fill();
    struct Case {
        const char* what;
        LibraryFilter filter;
        std::vector<std::string> names;
    };
    LibraryFilter day;
    day.fromSec = ParseCivilDate("2026-12-01");
    // The end is the next midnight, 86400 seconds later, so the range covers the whole of December
    // 1st.
    day.toSec = *ParseCivilDate("2026-12-01") + 86400;
    LibraryFilter events;
    events.kind = LibraryKind::Event;
    LibraryFilter park;
    park.kind = LibraryKind::Park;
    LibraryFilter nearTown;
    nearTown.near = NearPlace{48.105, 11.505, 1.0};
    // 9 km east of the box's east edge, 10 km around: found by its distance to the box.
    LibraryFilter besideTheBox;
    // At this latitude a degree of longitude is about 74.3 km, so 9 km are about 0.121 degrees.
    // The point lies at 11.631, outside the box, with the nearest edge 9 km away.
    besideTheBox.near = NearPlace{48.105, 11.510 + 9.0 / 74.3, 10.0};
    // 8.9 km north and 8.9 km east of the box's corner (12.6 km away): inside the square
    // the spatial index looks in, outside the radius of 10 km.
    LibraryFilter cornerSquare;
    // 0.08 degrees of latitude and 0.12 degrees of longitude are each about 8.9 km here, and the
    // root of 8.9² + 8.9² is about 12.6. A search by the square alone would list these recordings
    // wrongly.
    cornerSquare.near = NearPlace{48.110 + 0.08, 11.510 + 0.12, 10.0};
    LibraryFilter word;
    word.text = "river";
    LibraryFilter prefix;
    prefix.text = "bri";
    LibraryFilter quoted;
    quoted.text = "\"near\"";
    LibraryFilter operators;
    // Search words typed by a user may look like query operators. Here they must be found as the
    // two words in the note "parked AND NOT".
    operators.text = "AND NOT";
    LibraryFilter junk;
    // Nothing here is a word to search for. The expected answer is an empty list, not an error and
    // not the whole library.
    junk.text = "( * - : ^ \"";
    LibraryFilter twoWords;
    // Several spaces count as one gap, and both words have to be in the note.
    twoWords.text = "city   trip";
    LibraryFilter paged;
    paged.limit = 2;
    paged.offset = 1;
    // Paging counts only rows that passed the place filter: of the three near the town the first
    // is skipped and one is taken, the drive of 12:01.
    LibraryFilter pagedNear = nearTown;
    pagedNear.limit = 1;
    pagedNear.offset = 1;
    const std::vector<Case> cases = {
        {"all",
         {},
         {"20261130_120000_I.CDR", "20261130_120100_I.CDR", "20261130_120200_E.CDR",
          "20261130_180000_P.PDR", "20261201_090000_I.CDR", "20261202_090000_I.CDR"}},
        {"one day", day, {"20261201_090000_I.CDR"}},
        {"events", events, {"20261130_120200_E.CDR"}},
        {"park", park, {"20261130_180000_P.PDR"}},
        {"near the town",
         nearTown,
         {"20261130_120000_I.CDR", "20261130_120100_I.CDR", "20261130_120200_E.CDR"}},
        {"beside the box",
         besideTheBox,
         {"20261130_120000_I.CDR", "20261130_120100_I.CDR", "20261130_120200_E.CDR"}},
        {"beyond the corner", cornerSquare, {}},
        {"a word", word, {"20261130_120000_I.CDR"}},
        {"a word's start", prefix, {"20261130_120000_I.CDR"}},
        {"quotes typed", quoted, {"20261130_120200_E.CDR"}},
        {"operators typed are words", operators, {"20261130_180000_P.PDR"}},
        {"only signs", junk, {}},
        {"two words", twoWords, {"20261201_090000_I.CDR"}},
        {"a page", paged, {"20261130_120100_I.CDR", "20261130_120200_E.CDR"}},
        {"a page near", pagedNear, {"20261130_120100_I.CDR"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(index->Recordings(c.filter)), c.names) << c.what;
    }

    ASSERT_TRUE(index->SetRecordingKept(ids[4], true));
    LibraryFilter kept;
    kept.keptOnly = true;
    EXPECT_EQ(Names(index->Recordings(kept)), std::vector<std::string>{"20261201_090000_I.CDR"});
    // Setting the kept mark must not disturb the note stored with the same row.
    const auto row = index->RecordingById(ids[4]);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->kept);
    EXPECT_EQ(row->note, "city trip");

    // A note changed is searched by its new words only.
    ASSERT_TRUE(index->SetRecordingNote(ids[0], "tunnel"));
    // This is the filter for "river" from above, a word that was only in the old note.
    EXPECT_TRUE(index->Recordings(word).empty());
    LibraryFilter tunnel;
    tunnel.text = "tunnel";
    EXPECT_EQ(Names(index->Recordings(tunnel)), std::vector<std::string>{"20261130_120000_I.CDR"});
}

TEST_P(LibraryIndexTest, DaysCountRecordingsForTheCalendar) {
    Fill();
    // Each entry is year, month, day and count. The 30th has 4: two drives, the event and the park
    // recording.
    const std::vector<LibraryDay> all = index->Days({});
    EXPECT_EQ(all,
              (std::vector<LibraryDay>{{2026, 11, 30, 4}, {2026, 12, 1, 1}, {2026, 12, 2, 1}}));
    LibraryFilter nearTown;
    nearTown.near = NearPlace{48.105, 11.505, 1.0};
    // The park recording has no box, so it cannot be near a place, and the 30th drops from 4 to 3.
    EXPECT_EQ(index->Days(nearTown), (std::vector<LibraryDay>{{2026, 11, 30, 3}}));
    LibraryFilter december;
    // Only the start is set, so the range is open towards later days.
    december.fromSec = ParseCivilDate("2026-12-01");
    EXPECT_EQ(index->Days(december), (std::vector<LibraryDay>{{2026, 12, 1, 1}, {2026, 12, 2, 1}}));
}

TEST_P(LibraryIndexTest, TripMarksSurviveRegroupingAndFilterTrips) {
    Fill();
    const std::vector<LibraryTrip> trips = index->Trips({});
    // The three drives of the 30th (an event among them), the park period, two drives.
    ASSERT_EQ(trips.size(), 4u);
    EXPECT_EQ(trips[0].files, 3);
    EXPECT_EQ(trips[0].events, 1);
    EXPECT_EQ(trips[1].kind, LibraryKind::Park);
    const std::string key = trips[0].key;
    ASSERT_TRUE(index->SetTripKept(key, true));
    ASSERT_TRUE(index->SetTripNote(key, "Sunday \"drive\" to the lake"));

    // A recording joins the end of the trip (the event ends at 12:02:30): regrouped, the
    // trip keeps its mark and note.
    AddRow(*index, {"20261130_120230_I.CDR", LibraryKind::Drive, 60, std::nullopt, ""}, 100);
    ASSERT_TRUE(index->RegroupTrips());
    // Looked up with the key from before regrouping: mark and note hang on the key, so it has to
    // stay the same while the trip grows.
    const auto after = index->TripByKey(key);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->files, 4);
    EXPECT_TRUE(after->kept);
    EXPECT_EQ(after->note, "Sunday \"drive\" to the lake");

    LibraryFilter kept;
    kept.keptOnly = true;
    ASSERT_EQ(index->Trips(kept).size(), 1u);
    LibraryFilter text;
    // The words stand in another order than in the note and the quote is never closed; the trip
    // must be found all the same.
    text.text = "lake \"drive";
    ASSERT_EQ(index->Trips(text).size(), 1u);
    EXPECT_EQ(index->Trips(text)[0].key, key);
    LibraryFilter events;
    events.kind = LibraryKind::Event;
    // A trip is found by this filter when it contains an event, here the trip of drives on the
    // 30th.
    ASSERT_EQ(index->Trips(events).size(), 1u);
    LibraryFilter far;
    far.near = NearPlace{52.51, 13.41, 2};
    ASSERT_EQ(index->Trips(far).size(), 1u);
    EXPECT_EQ(index->Trips(far)[0].startSec, At("20261201_090000_I.CDR"));
}

TEST_P(LibraryIndexTest, OneContentIsClaimedOnceAcrossConnections) {
    // A second connection to the same folder plays another importer. What one writes, the other
    // must see at once.
    std::unique_ptr<LibraryIndex> other = GetParam().open(folder.path());
    ASSERT_TRUE(other);
    LibraryRecording rec;
    rec.sha256 = Hash(7);
    rec.relativePath = "2026/11/30/20261130_120000_I.CDR";
    rec.startSec = At("20261130_120000_I.CDR");
    ClaimOwner first = ThisProcessClaimOwner();
    ClaimOwner second = first;
    // Any difference in the token makes it another owner, even within this one process.
    second.token += "-second";

    const ClaimResult a = index->ClaimContent(rec, first, 600);
    ASSERT_EQ(a.outcome, ClaimOutcome::Claimed);
    // A live claim of another importer: not taken.
    EXPECT_EQ(other->ClaimContent(rec, second, 600).outcome, ClaimOutcome::HeldByOther);
    rec.id = a.id;
    ASSERT_TRUE(index->MarkImported(rec));
    // Once the row is imported, the owner and the age of the claim no longer matter: the content
    // is simply there.
    EXPECT_EQ(other->ClaimContent(rec, second, 600).outcome, ClaimOutcome::AlreadyStored);

    // Rows added together: all or none.
    LibraryRecording fresh = rec;
    fresh.sha256 = Hash(70);
    fresh.relativePath = "2026/11/30/other.CDR";
    // The new row comes first and the known one second, so the batch fails after a row that could
    // have been added. The next line shows that this row was undone too.
    EXPECT_FALSE(other->AddImported({fresh, rec}));
    EXPECT_FALSE(index->RecordingByHash(fresh.sha256));
    EXPECT_TRUE(other->AddImported({fresh}));
    EXPECT_EQ(index->RecordingByHash(fresh.sha256)->relativePath, fresh.relativePath);

    // A claim whose process is gone is taken over, with the path it meant to name.
    LibraryRecording orphan;
    orphan.sha256 = Hash(8);
    orphan.relativePath = "2026/11/30/20261130_120100_I.CDR";
    ClaimOwner dead;
    dead.token = ThisProcessClaimOwner().token;
    // Keeps this machine's name and replaces the rest, so the claim belongs to a local process
    // that is not running. It can be taken over at once, without waiting for the 600 seconds.
    dead.token = dead.token.substr(0, dead.token.find(':')) + ":999999999:1:1";
    ASSERT_EQ(index->ClaimContent(orphan, dead, 600).outcome, ClaimOutcome::Claimed);
    const ClaimResult taken = other->ClaimContent(orphan, second, 600);
    EXPECT_EQ(taken.outcome, ClaimOutcome::Claimed);
    // An importer that takes over a claim gets the old path back, so it can look there for a file
    // already put in place instead of copying it again.
    EXPECT_EQ(taken.earlierPath, orphan.relativePath);
    // A claim too old is taken over too (another machine's importer that stopped).
    LibraryRecording old;
    old.sha256 = Hash(9);
    ClaimOwner remote;
    // For another host it cannot be known from here whether the process still runs, so only the
    // age of the claim decides.
    remote.token = "another-host:1:1:1";
    ASSERT_EQ(index->ClaimContent(old, remote, 600).outcome, ClaimOutcome::Claimed);
    EXPECT_EQ(other->ClaimContent(old, second, 600).outcome, ClaimOutcome::HeldByOther);
    // With a limit of -1 even a claim made this second is too old, which saves the test from
    // waiting.
    EXPECT_EQ(other->ClaimContent(old, second, -1).outcome, ClaimOutcome::Claimed);
}

TEST_P(LibraryIndexTest, CardsRememberTheImportOffer) {
    // A card the index has never seen gets the default answer, Ask.
    EXPECT_EQ(index->ImportOfferOf("UUID-1"), ImportOffer::Ask);
    ASSERT_TRUE(index->RememberCard("UUID-1", "CAM CARD"));
    ASSERT_TRUE(index->SetImportOffer("UUID-1", ImportOffer::Always));
    ASSERT_TRUE(index->SetCardImported("UUID-1", 1700000000));
    // Remembering a known card again changes its label only. The offer and the time of the last
    // import must stay, as the checks below show.
    ASSERT_TRUE(index->RememberCard("UUID-1", "renamed"));
    const auto card = index->Card("UUID-1");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->label, "renamed");
    EXPECT_EQ(card->offer, ImportOffer::Always);
    EXPECT_EQ(card->lastImportUnixSec, 1700000000);
    // This card was never remembered before, so setting its offer has to create the entry.
    ASSERT_TRUE(index->SetImportOffer("UUID-2", ImportOffer::Never));
    EXPECT_EQ(index->ImportOfferOf("UUID-2"), ImportOffer::Never);

    EXPECT_EQ(index->GetSpaceLimit(), SpaceLimit{});
    // Five thousand million does not fit into 32 bits, so the limit has to be kept as a 64-bit
    // number all the way.
    ASSERT_TRUE(index->SetSpaceLimit({5'000'000'000, 30}));
    EXPECT_EQ(index->GetSpaceLimit(), (SpaceLimit{5'000'000'000, 30}));
}

TEST_P(LibraryIndexTest, SpacePlanNeverListsKeptOrEventRecordings) {
    Fill();
    // ids: 0,1 drives of a trip with the event 2; 3 park; 4, 5 later drives.
    ASSERT_TRUE(index->SetRecordingKept(ids[1], true));
    const std::vector<LibraryRecording> rows = index->AllRecordings();
    // The present is a fixed time passed in, so the result does not change with the day the test
    // runs.
    const int64_t now = At("20261210_000000_I.CDR");

    // A limit of 0 bytes would remove everything it may: never the kept or the event one.
    SpacePlan all = PlanSpace(rows, {}, {1, 0}, now);
    std::vector<std::string> names = Names(all.remove);
    EXPECT_EQ(names, (std::vector<std::string>{"20261130_120000_I.CDR", "20261130_180000_P.PDR",
                                               "20261201_090000_I.CDR", "20261202_090000_I.CDR"}));
    // Six recordings of 1000 bytes make 6000. Four may go, and the kept one and the event leave
    // 2000, still above the limit.
    EXPECT_EQ(all.usedBytes, 6000);
    EXPECT_EQ(all.usedAfterBytes, 2000);

    // By size: the oldest first, until under the limit.
    EXPECT_EQ(Names(PlanSpace(rows, {}, {4500, 0}, now).remove),
              (std::vector<std::string>{"20261130_120000_I.CDR", "20261130_180000_P.PDR"}));
    // By age: older than 9 days on the 10th: the 30th only.
    EXPECT_EQ(Names(PlanSpace(rows, {}, {0, 9}, now).remove),
              (std::vector<std::string>{"20261130_120000_I.CDR", "20261130_180000_P.PDR"}));
    EXPECT_TRUE(PlanSpace(rows, {}, {}, now).remove.empty());

    // A kept trip keeps its recordings.
    std::set<int64_t> keptTrips;
    for (const LibraryRecording& r : rows) {
        if (r.originalName == std::string("20261130_120000_I.CDR")) {
            keptTrips.insert(r.tripId);
        }
    }
    EXPECT_EQ(Names(PlanSpace(rows, keptTrips, {1, 0}, now).remove),
              (std::vector<std::string>{"20261130_180000_P.PDR", "20261201_090000_I.CDR",
                                        "20261202_090000_I.CDR"}));

    // Applying: only the rows of the files the mover moved go.
    TempFolder trash;
    // The mover below renames real files, so each row gets one. They may be empty: the sizes used
    // by the plan come from the index.
    for (const LibraryRecording& r : rows) {
        const std::string path = folder.path() + "/" + r.relativePath;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    const FileMover mover = [&](const std::string& path, int& error) {
        // One file is refused on purpose, with the error number handed back through the reference,
        // to see that the others are still moved.
        if (path.ends_with("20261201_090000_I.CDR")) {
            error = EACCES;
            return false;
        }
        const std::string target =
            trash.path() + "/" + std::filesystem::path(path).filename().string();
        if (std::rename(path.c_str(), target.c_str()) != 0) {
            error = errno;
            return false;
        }
        return true;
    };
    // Applies the first plan, with its four recordings: three are moved and one is refused.
    const SpaceApplyResult applied = ApplySpacePlan(all, folder.path(), *index, mover);
    EXPECT_EQ(applied.moved, 3);
    EXPECT_EQ(applied.failedPaths, std::vector<std::string>{"2026/12/01/20261201_090000_I.CDR"});
    EXPECT_EQ(applied.failedErrors, std::vector<int>{EACCES});
    // The row of the refused file must stay, because its file is still in the library. Dropping it
    // would leave a recording the index no longer knows.
    EXPECT_EQ(Names(index->AllRecordings()),
              (std::vector<std::string>{"20261130_120100_I.CDR", "20261130_120200_E.CDR",
                                        "20261201_090000_I.CDR"}));
    EXPECT_EQ(test::FilesBelow(trash.path()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, LibraryIndexTest, ::testing::ValuesIn(test::LibraryBackEnds()),
                         [](const auto& info) { return info.param.name; });

// A library written by the first version (no search tables) opens with everything found.
TEST(SqliteLibraryIndexTest, VersionOneLibraryIsMigratedAndSearchable) {
    TempFolder folder;
    {
        // The old library is built with SQLite directly, as the library's own open call would
        // bring it up to date. The inner scope closes this connection before the real opening
        // below.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((folder.path() + "/" + kLibraryIndexFileName).c_str(), &raw),
                  SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
        // Only the first migration step is run, which gives the tables as version 1 had them.
        ASSERT_EQ(sqlite3_exec(db.get(), LibraryMigrationSql(1), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The start 1796040000 is 12:00:00 on 2026-11-30, as in the file name. One row has a note
        // and a box, the other is kept and has no place, so each search below has a single right
        // answer. The user_version tells the opening code which steps are still to do.
        const char* rows = R"sql(
            INSERT INTO recordings (path, sha256, size_bytes, card, category, start_sec, end_sec,
                length_sec, kept, note, original_name, state, min_lat, max_lat, min_lon, max_lon)
            VALUES
            ('2026/11/30/20261130_120000_I.CDR', 'h1', 10, 'c', 1, 1796040000, 1796040060, 60, 0,
             'old bridge', '20261130_120000_I.CDR', 1, 48.10, 48.11, 11.50, 11.51),
            ('2026/11/30/20261130_120100_E.CDR', 'h2', 10, 'c', 0, 1796040060, 1796040090, 30, 1,
             '', '20261130_120100_E.CDR', 1, NULL, NULL, NULL, NULL);
            INSERT INTO trip_marks (first_sha256, kept, note) VALUES ('h1', 1, 'holiday');
            PRAGMA user_version = 1;
        )sql";
        ASSERT_EQ(sqlite3_exec(db.get(), rows, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db.get());
    }
    std::string error;
    const std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(folder.path(), &error);
    ASSERT_TRUE(index) << error;
    EXPECT_EQ(index->AllRecordings().size(), 2u);
    LibraryFilter text;
    text.text = "bridge";
    // The note was written before there were search tables, so the migration has to fill them from
    // the rows already present.
    ASSERT_EQ(index->Recordings(text).size(), 1u);
    EXPECT_EQ(index->Recordings(text)[0].sha256, "h1");
    LibraryFilter near;
    near.near = NearPlace{48.105, 11.505, 1};
    // The same holds for places: the box of h1 must have been carried over, and h2 with its NULL
    // values must not appear.
    ASSERT_EQ(index->Recordings(near).size(), 1u);
    LibraryFilter kept;
    kept.keptOnly = true;
    ASSERT_EQ(index->Recordings(kept).size(), 1u);
    // The old library has a trip mark but no trips. Regrouping builds them, and the mark is
    // attached through the hash of the trip's first recording.
    ASSERT_TRUE(index->RegroupTrips());
    LibraryFilter holiday;
    holiday.text = "holiday";
    ASSERT_EQ(index->Trips(holiday).size(), 1u);
    EXPECT_EQ(index->Trips(holiday)[0].key, "h1");
    // A new note after the migration is searched too.
    ASSERT_TRUE(index->SetRecordingNote(index->Recordings(kept)[0].id, "hail storm"));
    LibraryFilter hail;
    hail.text = "hail";
    EXPECT_EQ(index->Recordings(hail).size(), 1u);

    // Opened again: nothing migrates twice.
    EXPECT_TRUE(OpenSqliteLibraryIndex(folder.path(), &error)) << error;
}

TEST(SqliteLibraryIndexTest, ALaterVersionIsNotOpened) {
    TempFolder folder;
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((folder.path() + "/" + kLibraryIndexFileName).c_str(), &raw),
                  SQLITE_OK);
        // Sets only the version number, far above the known ones. The number alone must be enough
        // to refuse the file.
        sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    std::string error;
    EXPECT_FALSE(OpenSqliteLibraryIndex(folder.path(), &error));
    // The caller gets no index, and the text has to say why.
    EXPECT_FALSE(error.empty());
}

TEST(LibraryHelpersTest, SearchTextQuotesEveryWord) {
    // Each word is put in quotes, which makes operators plain text for the full-text search, and
    // the star after it matches words that begin with it.
    EXPECT_EQ(QuotedSearchText("  a  b "), "\"a\"* \"b\"*");
    // A quote inside a word is doubled, so it cannot end the quoted word early.
    EXPECT_EQ(QuotedSearchText("x\"y"), "\"x\"\"y\"*");
    // Blanks alone give an empty text, which leaves no words to search for.
    EXPECT_EQ(QuotedSearchText(" \t "), "");
    // A day the month does not have is refused, not carried over into March.
    EXPECT_EQ(ParseCivilDate("2026-02-30"), std::nullopt);
    // Dates and file names are turned into the same count of seconds, which is what lets a date
    // filter be compared with a start time.
    EXPECT_EQ(ParseCivilDate("2026-12-01"), At("20261201_000000_I.CDR"));
    // The last second of a day still belongs to that day's folder.
    EXPECT_EQ(DayFolderOf(At("20261201_235959_I.CDR")), "2026/12/01");
}

}  // namespace
}  // namespace kestro
