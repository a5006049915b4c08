// Import, verify and reconcile on cards written by cardgen, with sha256sum -c on the day
// lists as the oracle, the command line as a child process (killed half-way), and the card
// checked byte for byte and time for time after every import.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/import.h"
#include "library/library_files.h"
#include "library/reconcile.h"
#include "library/sqlite_library_index.h"
#include "library/verify.h"
#include "platform/atomic_file.h"
#include "tests/library/library_test_support.h"
#include "trips/trips.h"

namespace kestro {
namespace {

using test::FilesBelow;
using test::LibraryBackEnd;
using test::RunCommand;
using test::SnapshotTree;
using test::TempFolder;

namespace fs = std::filesystem;

// The recordings of the shared card: 2 events, 3 drives, 1 park recording.
constexpr int kCardRecordings = 6;

// The day folders below a library that hold a SHA256SUMS.
std::vector<std::string> DayFolders(const std::string& library) {
    // The folders come back relative to the library, so callers put the library path in front. A
    // folder can hold just one file of the manifest's name, so no day appears twice.
    std::vector<std::string> days;
    for (const std::string& file : FilesBelow(library)) {
        if (fs::path(file).filename() == kDayManifestName) {
            days.push_back(fs::path(file).parent_path().string());
        }
    }
    return days;
}

// sha256sum -c in each day folder, and every recording file of the library in a list.
void ExpectManifestsCheck(const std::string& library, int recordings) {
    // Two counts are kept because sha256sum looks only at files named in a list. A recording left
    // out of its list would pass that check, and the count of files on disk is what shows it.
    int listed = 0;
    for (const std::string& day : DayFolders(library)) {
        // The names in a list are resolved against the current directory, hence the cd. With
        // --strict a malformed line fails the command too, instead of giving just a warning.
        const test::CommandResult check =
            RunCommand("cd '" + library + "/" + day + "' && sha256sum -c --strict SHA256SUMS");
        EXPECT_EQ(check.status, 0) << day << "\n" << check.out;
        std::ifstream list(library + "/" + day + "/" + kDayManifestName);
        for (std::string line; std::getline(list, line);) {
            ++listed;
        }
    }
    int files = 0;
    // This walk covers the whole library and not just the day folders, so a recording or a
    // ".part-" file lying elsewhere is seen as well.
    for (const std::string& file : FilesBelow(library)) {
        if (IsRecordingFileName(fs::path(file).filename().string())) {
            ++files;
        }
        // No temporary of an unfinished copy is ever left.
        EXPECT_EQ(fs::path(file).filename().string().find(".part-"), std::string::npos) << file;
    }
    EXPECT_EQ(listed, recordings);
    EXPECT_EQ(files, recordings);
}

// Runs every test once for each back end. The card is written once for the suite and shared, while
// each test gets its own empty library, so no test may change the card or depend on what another
// one imported.
class LibraryImportTest : public ::testing::TestWithParam<LibraryBackEnd> {
  protected:
    static void SetUpTestSuite() {
        s_card = new TempFolder();
        // The three numbers must add up to kCardRecordings (2 + 3 + 1 = 6), as the tests compare
        // their counts with that constant.
        test::WriteCard(s_card->path(), "--event 2 --drive 3 --park 1");
    }
    static void TearDownTestSuite() {
        delete s_card;
        s_card = nullptr;
    }
    void SetUp() override {
        index = GetParam().open(library.path());
        ASSERT_TRUE(index);
        // Taken before the test body runs, so that TearDown can compare the card with its state
        // from before any import of this test.
        cardBefore = SnapshotTree(card());
    }
    void TearDown() override {
        // The card is only ever read.
        EXPECT_EQ(SnapshotTree(card()), cardBefore);
    }
    static const std::string& card() { return s_card->path(); }
    // The source folder doubles as the card id. Importing the same folder again is therefore the
    // same card to the index, and a different folder is a card it has not seen. The request takes
    // no stop token and no progress callback; tests that need one call ImportRecordings
    // themselves.
    ImportResult Import(const std::string& source, const ImportSeams& seams = {}) {
        ImportRequest request;
        request.sourceFolder = source;
        request.libraryFolder = library.path();
        request.cardId = source;
        request.cardLabel = "card";
        return ImportRecordings(request, *index, {}, {}, seams);
    }

    static TempFolder* s_card;
    TempFolder library;
    // Declared after the library folder, so it is destroyed first: the index is closed before the
    // folder below it goes away.
    std::unique_ptr<LibraryIndex> index;
    std::map<std::string, test::FileSnapshot> cardBefore;
};
TempFolder* LibraryImportTest::s_card = nullptr;

TEST_P(LibraryImportTest, ImportsCheckedAndSkipsKnownFilesWithoutReadingThem) {
    std::vector<ImportProgress> reports;
    ImportRequest request{card(), library.path(), card(), "card"};
    // Called directly instead of through Import, because this test needs the progress reports.
    const ImportResult first = ImportRecordings(
        request, *index, {}, [&](const ImportProgress& p) { reports.push_back(p); });
    EXPECT_EQ(first.imported, kCardRecordings);
    EXPECT_EQ(first.skipped, 0);
    EXPECT_EQ(first.failed, 0);
    // On a first import each file is hashed in full once. The second import below expects 0, which
    // is how the test sees that known files were not read through again.
    EXPECT_EQ(first.fullHashes, kCardRecordings);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().filesDone, kCardRecordings);
    // The last report has to reach the total, or a progress bar fed from these reports would stop
    // short of its end.
    EXPECT_EQ(reports.back().bytesDone, reports.back().bytesTotal);
    ExpectManifestsCheck(library.path(), kCardRecordings);

    // Kinds, days and what the recordings hold.
    const std::vector<LibraryRecording> rows = index->AllRecordings();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kCardRecordings));
    int events = 0;
    int parks = 0;
    for (const LibraryRecording& r : rows) {
        // No name was taken in the empty library, so each file keeps its original name below the
        // day of its start time.
        EXPECT_EQ(r.relativePath, DayFolderOf(r.startSec) + "/" + r.originalName);
        EXPECT_EQ(r.lengthSec, 2);
        EXPECT_EQ(r.channels, 1);
        EXPECT_EQ(r.codec, "h264");
        // cardgen's drives move along a route: their fixes give an area.
        if (r.kind == LibraryKind::Drive) {
            EXPECT_TRUE(r.box.has_value()) << r.relativePath;
        }
        // The comparison counts as 1 or 0, so the sums give the number of recordings of each kind.
        events += r.kind == LibraryKind::Event;
        parks += r.kind == LibraryKind::Park;
        // The test never calls RegroupTrips, so a trip id other than 0 shows that the import
        // grouped its recordings itself.
        EXPECT_NE(r.tripId, 0);
    }
    EXPECT_EQ(events, 2);
    EXPECT_EQ(parks, 1);
    // The card is looked up by the id given in the request, which here is its folder path.
    const auto remembered = index->Card(card());
    ASSERT_TRUE(remembered);
    EXPECT_GT(remembered->lastImportUnixSec, 0);

    // Again: every file known from this card by its name, size and first MiB.
    const ImportResult second = Import(card());
    EXPECT_EQ(second.imported, 0);
    EXPECT_EQ(second.skipped, kCardRecordings);
    EXPECT_EQ(second.fullHashes, 0);
    for (const ImportFileResult& f : second.files) {
        EXPECT_EQ(f.skip, SkipReason::KnownFromCard);
    }
    ExpectManifestsCheck(library.path(), kCardRecordings);
}

TEST_P(LibraryImportTest, SameContentIsStoredOnceAndATakenNameKeepsBoth) {
    ASSERT_EQ(Import(card()).imported, kCardRecordings);
    const std::vector<LibraryRecording> rows = index->AllRecordings();
    // A reference into the test's own copy of the rows, which the later import does not touch.
    const LibraryRecording& known = rows.front();

    // Another card: one known recording renamed, and another recording under a known name.
    TempFolder other;
    fs::create_directories(other.path() + "/DRIVE");
    // The bytes are those of a stored recording, but the name says 2027-01-01. The result must
    // point at the known path, so content decides and not the name.
    fs::copy_file(library.path() + "/" + known.relativePath,
                  other.path() + "/DRIVE/20270101_080000_I.CDR");
    // The opposite case: a name the library already has, with other content. Another seed gives
    // other bytes, so this one has to be stored beside the first.
    test::WriteRecording(other.path() + "/DRIVE/" + known.originalName, "--seed 7");
    // This folder is a new card id, so nothing can be known from the card. The renamed copy is
    // recognised by its content, which is why SameContent and not KnownFromCard is expected.
    const ImportResult result = Import(other.path());
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.failed, 0);
    // The outcome picks the branch, so the test does not depend on which of the two files is
    // handled first.
    for (const ImportFileResult& f : result.files) {
        if (f.outcome == ImportOutcome::Skipped) {
            EXPECT_EQ(f.skip, SkipReason::SameContent);
            EXPECT_EQ(f.relativePath, known.relativePath);
        } else {
            const std::string day = DayFolderOf(known.startSec);
            // The suffix goes between stem and extension: 20270101_080000_I.CDR would become
            // 20270101_080000_I_2.CDR.
            const std::string stem = known.originalName.substr(0, known.originalName.rfind('.'));
            EXPECT_EQ(f.relativePath, day + "/" + stem + "_2.CDR");
        }
    }
    // The first file is untouched, both are listed and check.
    EXPECT_EQ(HashFileFromDisk(library.path() + "/" + known.relativePath).sha256, known.sha256);
    ExpectManifestsCheck(library.path(), kCardRecordings + 1);
}

// A recording whose name holds no date goes by its modification time (local time).
TEST_P(LibraryImportTest, ANameWithoutADateGoesByItsModificationDay) {
    TempFolder other;
    const std::string clip = other.path() + "/clip.AVI";
    fs::copy_file(FindRecordingFiles(card()).front().path, clip);
    tm local{};
    // The tm fields count years from 1900 and months from 0, so 5 is June. The -1 in tm_isdst lets
    // mktime work out whether daylight saving time applies on that day.
    local.tm_year = 2025 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 23;
    local.tm_min = 30;
    local.tm_isdst = -1;
    // utimensat takes the access time first and the modification time second; both are set to the
    // same moment.
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
    const ImportResult result = Import(other.path());
    ASSERT_EQ(result.imported, 1);
    EXPECT_EQ(result.files[0].relativePath, "2025/06/15/clip.AVI");
    const auto row = index->AllRecordings().front();
    // Start times count wall-clock seconds with no time zone: midnight of the day plus 23:30,
    // which is 84600 seconds. So late in the evening, a conversion to UTC west of Greenwich would
    // put the file into the folder of the 16th.
    EXPECT_EQ(row.startSec, *ParseCivilDate("2025-06-15") + 23 * 3600 + 30 * 60);
}

TEST_P(LibraryImportTest, AFileUnreadableHalfWayFailsAloneAndNothingIsNamed) {
    const std::vector<FoundRecording> found = FindRecordingFiles(card());
    // A file from the middle is chosen, so that files before and after it must still be imported.
    // The index 2 is used again below, as the results come in the order of FindRecordingFiles.
    const std::string broken = found[2].path;
    ImportSeams seams;
    seams.readSource = [&](int fd, void* buffer, size_t size, const std::string& path) -> ssize_t {
        if (path != broken) {
            return read(fd, buffer, size);
        }
        // Half the file reads, then the card fails.
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at == 0) {
            return read(fd, buffer, std::min<size_t>(size, found[2].sizeBytes / 2));
        }
        // The import reports errno with the failed file, so it must be set before the -1 is
        // returned; the test expects this same EIO in the result.
        errno = EIO;
        return -1;
    };
    const ImportResult result = Import(card(), seams);
    EXPECT_EQ(result.imported, kCardRecordings - 1);
    EXPECT_EQ(result.failed, 1);
    // Failed files have an entry too, so the list is as long as the card's and index 2 can be
    // read.
    ASSERT_EQ(result.files.size(), static_cast<size_t>(kCardRecordings));
    EXPECT_EQ(result.files[2].outcome, ImportOutcome::Failed);
    EXPECT_EQ(result.files[2].failure, ImportFailure::ReadSource);
    EXPECT_EQ(result.files[2].error, EIO);
    for (const std::string& file : FilesBelow(library.path())) {
        EXPECT_NE(fs::path(file).filename(), found[2].name);
    }
    // The failed file's claim must be gone as well. A claim left behind would stay in the index as
    // a pending recording.
    EXPECT_TRUE(index->PendingRecordings().empty());
    ExpectManifestsCheck(library.path(), kCardRecordings - 1);

    // The card reads again: the next import brings the rest.
    const ImportResult again = Import(card());
    EXPECT_EQ(again.imported, 1);
    EXPECT_EQ(again.skipped, kCardRecordings - 1);
    ExpectManifestsCheck(library.path(), kCardRecordings);
}

// An importer killed after naming a file but before marking it imported: the next import
// finds the named file at the claim's path and uses it (no second copy under a free name).
TEST_P(LibraryImportTest, ADeadImportersNamedFileIsCompletedNotCopiedAgain) {
    // The dead importer is played by hand in the order an import works: claim the content, put the
    // file in place, and then stop before marking it imported.
    const FoundRecording first = FindRecordingFiles(card()).front();
    const FileHash hash = HashFileFromDisk(first.path);
    LibraryRecording claimed;
    claimed.sha256 = hash.sha256;
    claimed.sizeBytes = hash.bytes;
    // Start time and path are computed with the library's own functions, so the claim names the
    // path that the import below expects for this file.
    claimed.startSec = StartSecOfRecording(first.name, first.modifiedUnixSec);
    claimed.relativePath = DayFolderOf(claimed.startSec) + "/" + first.name;
    ClaimOwner dead;
    dead.token = ThisProcessClaimOwner().token;
    // The part before the first colon is kept, so the claim comes from this machine, and the rest
    // is replaced so that it belongs to a process that is not running. The claim is only moments
    // old, so its age cannot be why it is taken over.
    dead.token = dead.token.substr(0, dead.token.find(':')) + ":999999999:1:1";
    ASSERT_EQ(index->ClaimContent(claimed, dead, kClaimStaleSec).outcome, ClaimOutcome::Claimed);
    fs::create_directories(library.path() + "/" + DayFolderOf(claimed.startSec));
    fs::copy_file(first.path, library.path() + "/" + claimed.relativePath);

    const ImportResult result = Import(card());
    // The file that was already in place counts as imported, not as skipped, because its row
    // becomes imported only now.
    EXPECT_EQ(result.imported, kCardRecordings);
    EXPECT_EQ(result.files[0].relativePath, claimed.relativePath);
    EXPECT_TRUE(index->PendingRecordings().empty());
    ExpectManifestsCheck(library.path(), kCardRecordings);
}

TEST_P(LibraryImportTest, TwoImportsAtOnceStoreEachRecordingOnce) {
    ImportJob a;
    ImportJob b;
    // Both jobs may finish at the same moment and call the same callback, so the sums are atomic.
    std::atomic<int> imported{0};
    std::atomic<int> skipped{0};
    const auto finished = [&](ImportResult r) {
        imported += r.imported;
        skipped += r.skipped;
    };
    const std::string folder = library.path();
    // Each job opens an index of its own through this factory. The folder and the open function
    // are copied into it, so it does not depend on the fixture.
    const LibraryIndexFactory factory = [folder, open = GetParam().open]() { return open(folder); };
    // The two card ids differ although the folder is the same. Neither job can then skip a file as
    // known from its card, and the two have to settle each file by its content.
    ASSERT_TRUE(a.Start({card(), folder, "card-a", "a"}, factory, {}, {}, finished));
    ASSERT_TRUE(b.Start({card(), folder, "card-b", "b"}, factory, {}, {}, finished));
    // Both jobs must be joined before the sums are read, and before the locals captured by
    // reference go out of scope.
    a.Join();
    b.Join();
    // Twelve files are looked at in all, six by each job. Which job stores a recording is left to
    // chance, but one stores it and the other skips it, so only the sums are fixed.
    EXPECT_EQ(imported.load(), kCardRecordings);
    EXPECT_EQ(skipped.load(), kCardRecordings);
    ExpectManifestsCheck(library.path(), kCardRecordings);
    EXPECT_EQ(index->AllRecordings().size(), static_cast<size_t>(kCardRecordings));
}

TEST_P(LibraryImportTest, ACancelledImportLeavesNoFileAndTheNextCompletes) {
    ImportRequest request{card(), library.path(), card(), "card"};
    std::stop_source stop;
    int reportsSeen = 0;
    const ImportResult cancelled =
        ImportRecordings(request, *index, stop.get_token(), [&](const ImportProgress& p) {
            // The counter rises only once two files are done, so the stop is requested a single
            // time, at the first report that shows two or more.
            if (p.filesDone >= 2 && ++reportsSeen == 1) {
                stop.request_stop();
            }
        });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_LT(cancelled.imported, kCardRecordings);
    // The number of files stored before the stop is taken from the result and not fixed here. The
    // day lists must already match it, without waiting for the next import.
    ExpectManifestsCheck(library.path(), cancelled.imported);
    const ImportResult rest = Import(card());
    EXPECT_EQ(rest.imported + cancelled.imported, kCardRecordings);
    ExpectManifestsCheck(library.path(), kCardRecordings);
}

TEST_P(LibraryImportTest, VerifyFindsAFlippedByteAndARemovedFile) {
    ASSERT_EQ(Import(card()).imported, kCardRecordings);
    const std::vector<LibraryRecording> rows = index->AllRecordings();
    // A check before the damage, so that what is found later comes from the two changes made here.
    EXPECT_TRUE(VerifyLibrary(library.path(), *index).clean());
    {
        // The inner scope closes the stream, so the changed byte has been written out before
        // VerifyLibrary reads the file.
        std::fstream f(library.path() + "/" + rows[1].relativePath,
                       std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(1000);
        char c = 0;
        f.read(&c, 1);
        // Flipping the lowest bit always changes the byte and leaves the file size as it was, so
        // the content itself has to be read to notice.
        c = static_cast<char>(c ^ 1);
        // The read moved the position on to 1001, so it is set back. A stream open for both also
        // needs a seek between reading and writing.
        f.seekp(1000);
        f.write(&c, 1);
    }
    fs::remove(library.path() + "/" + rows[3].relativePath);
    const VerifyResult result = VerifyLibrary(library.path(), *index);
    EXPECT_EQ(result.ok, kCardRecordings - 2);
    EXPECT_EQ(result.mismatched, std::vector<std::string>{rows[1].relativePath});
    EXPECT_EQ(result.missing, std::vector<std::string>{rows[3].relativePath});
}

TEST_P(LibraryImportTest, ReconcileFindsAddedMovedAndMissingFiles) {
    ASSERT_EQ(Import(card()).imported, kCardRecordings);
    // These rows keep the ids and paths from before the changes, which the checks below compare
    // against.
    const std::vector<LibraryRecording> rows = index->AllRecordings();
    // Moved to a folder of the user's; removed; a recording copied in by hand.
    fs::create_directories(library.path() + "/sorted/holiday");
    const std::string movedTo = "sorted/holiday/" + rows[0].originalName;
    // A rename keeps the bytes, so the file is to be reported as moved, not as one missing and one
    // added.
    fs::rename(library.path() + "/" + rows[0].relativePath, library.path() + "/" + movedTo);
    fs::remove(library.path() + "/" + rows[5].relativePath);
    const std::string added = "2027/01/02/20270102_101010_I.CDR";
    fs::create_directories(library.path() + "/2027/01/02");
    test::WriteRecording(library.path() + "/" + added, "--seed 11");

    const ReconcileResult result = ReconcileLibrary(library.path(), *index);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.moved, 1);
    EXPECT_EQ(result.missing, 1);
    EXPECT_EQ(result.addedPaths, std::vector<std::string>{added});
    EXPECT_EQ(result.movedPaths, std::vector<std::string>{movedTo});
    EXPECT_EQ(result.missingPaths, std::vector<std::string>{rows[5].relativePath});
    EXPECT_FALSE(result.indexFailed);

    // The row keeps its id and only its path changes, so what is stored with the recording stays
    // with it.
    EXPECT_EQ(index->RecordingById(rows[0].id)->relativePath, movedTo);
    EXPECT_EQ(index->RecordingById(rows[5].id)->state, RecordingState::Missing);
    LibraryFilter withMissing;
    withMissing.withMissing = true;
    // Six rows plus the added one make 7. Without the option the missing one is left out, which
    // gives 6 again.
    EXPECT_EQ(index->Recordings(withMissing).size(), static_cast<size_t>(kCardRecordings + 1));
    EXPECT_EQ(index->Recordings({}).size(), static_cast<size_t>(kCardRecordings));
    const auto addedRow =
        index->RecordingByHash(HashFileFromDisk(library.path() + "/" + added).sha256);
    ASSERT_TRUE(addedRow);
    EXPECT_EQ(addedRow->lengthSec, 2);
    // Reconciling reads the start time from the file name, as no import and no card was involved.
    EXPECT_EQ(addedRow->startSec, RecordingNameTime("20270102_101010_I.CDR"));
    // The lists follow: sha256sum -c passes where they are.
    for (const std::string& day : DayFolders(library.path())) {
        EXPECT_EQ(RunCommand("cd '" + library.path() + "/" + day +
                             "' && sha256sum -c --strict SHA256SUMS >/dev/null")
                      .status,
                  0)
            << day;
    }
    // Verify tells the missing one.
    EXPECT_EQ(VerifyLibrary(library.path(), *index).missing,
              std::vector<std::string>{rows[5].relativePath});

    // Nothing changed since: nothing found; the missing one stays listed as missing.
    const ReconcileResult again = ReconcileLibrary(library.path(), *index);
    // Counts are not negative, so a sum of 0 means that each of the three is 0.
    EXPECT_EQ(again.added + again.moved + again.found, 0);
    EXPECT_EQ(again.missing, 1);

    // The file comes back, imported again from the card (the others are skipped at once):
    // the same row, no longer missing.
    const ImportResult back = Import(card());
    EXPECT_EQ(back.imported, 1);
    EXPECT_EQ(back.skipped, kCardRecordings - 1);
    EXPECT_EQ(index->RecordingById(rows[5].id)->state, RecordingState::Imported);
    EXPECT_TRUE(VerifyLibrary(library.path(), *index).clean());
}

// The back end's name becomes the end of each test's name, so it has to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(BackEnds, LibraryImportTest, ::testing::ValuesIn(test::LibraryBackEnds()),
                         [](const auto& info) { return info.param.name; });

// ---- The command line ---------------------------------------------------------------------

class LibraryCommandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_card = new TempFolder();
        // Makes 1 + 6 + 1 = 8 recordings, the number that the expected outputs of the command line
        // below spell out.
        test::WriteCard(s_card->path(), "--event 1 --drive 6 --park 1");
    }
    static void TearDownTestSuite() {
        delete s_card;
        s_card = nullptr;
    }
    static std::string Dump() { return test::BinDir() + "/kestro-dump"; }
    static TempFolder* s_card;
    TempFolder library;
};
TempFolder* LibraryCommandTest::s_card = nullptr;

TEST_F(LibraryCommandTest, ImportListAndVerify) {
    // This fixture has no check of the card in its TearDown, so the test compares the card before
    // and after by itself.
    const auto before = SnapshotTree(s_card->path());
    const test::CommandResult import = RunCommand(
        Dump() + " import '" + s_card->path() + "' --library '" + library.path() + "' 2>/dev/null");
    EXPECT_EQ(import.status, 0);
    EXPECT_EQ(import.out, "imported 8 skipped 0 failed 0\n");
    EXPECT_EQ(SnapshotTree(s_card->path()), before);
    ExpectManifestsCheck(library.path(), 8);

    const test::CommandResult all = RunCommand(Dump() + " library '" + library.path() + "'");
    EXPECT_EQ(all.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(all.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 8u);
    // START, KIND, LENGTH, KEPT, PATH, in time order.
    EXPECT_EQ(lines.front().substr(0, 20), "2026/11/30 12:00:00\t");
    // Date and time are zero-padded with the year first, so comparing them as text gives time
    // order. The empty string sorts before the first row, and equal times are allowed.
    std::string previous;
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            fields.push_back(field);
        }
        ASSERT_EQ(fields.size(), 5u) << line;
        EXPECT_TRUE(fields[1] == "drive" || fields[1] == "event" || fields[1] == "park");
        EXPECT_EQ(fields[2], "2");
        EXPECT_EQ(fields[3], "0");
        EXPECT_TRUE(fs::exists(library.path() + "/" + fields[4])) << fields[4];
        EXPECT_LE(previous, fields[0]);
        previous = fields[0];
    }
    // The same day is given for both ends and its event is found, so the day after --to counts as
    // part of the range.
    const test::CommandResult events = RunCommand(Dump() + " library '" + library.path() +
                                                  "' --kind event --from 2026-11-30 "
                                                  "--to 2026-11-30");
    EXPECT_EQ(events.status, 0);
    EXPECT_EQ(std::count(events.out.begin(), events.out.end(), '\n'), 1);
    EXPECT_NE(events.out.find("\tevent\t"), std::string::npos);
    EXPECT_EQ(RunCommand(Dump() + " library '" + library.path() + "' --from 2026-12-01").out, "");
    EXPECT_EQ(RunCommand(Dump() + " library '" + library.path() + "' --kept").out, "");

    // Near a recording's own fixes, and far from all.
    std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(library.path());
    const LibraryRecording first = index->AllRecordings().front();
    ASSERT_TRUE(first.box);
    char near[96];
    // The point is a corner of the recording's own box, so its distance to the box is about 0 and
    // a radius of 0.5 km must find it.
    std::snprintf(near, sizeof near, "%.6f,%.6f,0.5", first.box->minLat, first.box->minLon);
    const test::CommandResult nearby =
        RunCommand(Dump() + " library '" + library.path() + "' --near " + near);
    EXPECT_NE(nearby.out.find(first.relativePath), std::string::npos) << nearby.out;
    EXPECT_EQ(RunCommand(Dump() + " library '" + library.path() + "' --near -45,-170,10").out, "");

    EXPECT_EQ(RunCommand(Dump() + " verify '" + library.path() + "'").out, "ok 8\n");
    const std::string damaged = library.path() + "/" + first.relativePath;
    // One byte less is enough for a mismatch. Verify then exits with 1, but still goes through the
    // other files and reports seven as ok.
    fs::resize_file(damaged, fs::file_size(damaged) - 1);
    const test::CommandResult verify = RunCommand(Dump() + " verify '" + library.path() + "'");
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(verify.out, "mismatch " + first.relativePath + "\nok 7\n");
}

TEST_F(LibraryCommandTest, BadArgumentsExitTwoWithAReason) {
    // DIR and SRC are plain words and not folders made by the test. Exit code 2 is expected for
    // all of these, while a folder without a library gives 1 below.
    const std::vector<std::string> bad = {
        "library",
        "library DIR --from 2026-13-01",
        "library DIR --from",
        "library DIR --to yesterday",
        "library DIR --near 48.1,11.5",
        "library DIR --near 91,0,1",
        "library DIR --near 48,11,0",
        "library DIR --kind parked",
        "library DIR --from 2026-12-02 --to 2026-12-01",
        "library DIR --unknown",
        "import",
        "import SRC",
        "import SRC --library",
        "verify",
        "verify DIR extra",
    };
    for (const std::string& args : bad) {
        // The reason may go to standard error, so both streams are joined to search it for the
        // program's name.
        const test::CommandResult r = RunCommand(Dump() + " " + args + " 2>&1");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.out.find("kestro-dump"), std::string::npos) << args;
    }
    // Not a library: a failure, not a usage error.
    EXPECT_EQ(RunCommand(Dump() + " verify '" + library.path() + "' 2>/dev/null").status, 1);
    EXPECT_EQ(RunCommand(Dump() + " library '" + library.path() + "' 2>/dev/null").status, 1);
}

// The command line killed at a random point of its import, several times; the imports run
// again complete the library, and nothing recorded as imported fails to verify.
TEST_F(LibraryCommandTest, KilledImportsLeaveNothingHalfDoneAndTheNextCompletes) {
    // The library is the same in all rounds, so each later import starts on what the killed one
    // before it left.
    for (int round = 0; round < 3; ++round) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's standard error goes into the pipe, since the progress lines that time
            // the kill are written there.
            dup2(err[1], 2);
            close(err[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            const std::string dump = Dump();
            execl(dump.c_str(), dump.c_str(), "import", s_card->path().c_str(), "--library",
                  library.path().c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit ends the child at once, without running the exit
            // handlers it inherited from the test process.
            _exit(127);
        }
        // The parent has to close its own writing end. Otherwise the read below would never see
        // the end of the pipe if the child finished early.
        close(err[1]);
        // Killed after the first, second, third file's progress line.
        std::string seen;
        char buffer[256];
        int lines = 0;
        ssize_t n = 0;
        // Round 0 waits for one line, round 1 for two and round 2 for three. The loop also ends
        // when the child closes the pipe.
        while (lines <= round && (n = read(err[0], buffer, sizeof buffer)) > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            // Counted over everything read so far, because one read can bring several lines or
            // just part of one.
            lines = static_cast<int>(std::count(seen.begin(), seen.end(), '\n'));
        }
        // SIGKILL cannot be caught, so the importer gets no chance to tidy up. A child that has
        // already ended keeps its process id until waitpid, so the signal cannot hit another
        // process.
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the index is opened, so that the checks do not run beside
        // its last writes.
        waitpid(child, &status, 0);
        close(err[0]);
        // Whatever the index counts as imported verifies.
        std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(library.path());
        ASSERT_TRUE(index);
        const VerifyResult verify = VerifyLibrary(library.path(), *index);
        EXPECT_TRUE(verify.mismatched.empty());
        EXPECT_TRUE(verify.missing.empty());
    }
    const test::CommandResult rest = RunCommand(Dump() + " import '" + s_card->path() +
                                                "' --library '" + library.path() + "' 2>/dev/null");
    EXPECT_EQ(rest.status, 0) << rest.out;
    EXPECT_EQ(RunCommand(Dump() + " verify '" + library.path() + "'").out, "ok 8\n");
    // Besides the sums, this checks that no ".part-" file of the three killed imports is left.
    ExpectManifestsCheck(library.path(), 8);
}

}  // namespace
}  // namespace kestro
