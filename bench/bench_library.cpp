// The library: import against a plain copy with checksums, the index's queries on a large
// library, and imports killed at random moments.
//
//   import_vs_cp_sha256   our import of a cardgen card of about 1 GB (copy, flush, read back
//                         from the disk, compare, name, index) over `cp -r` + `sync` of the
//                         copy's files and folders + `sha256sum` of the source and of the
//                         copy; the source's pages are dropped (POSIX_FADV_DONTNEED on each
//                         file) before every run of either, so both read the card from the
//                         disk
//   library_query_ms      an index of 100,000 recordings (rows with GPS boxes and notes made
//                         through the index's interface): a month's date range plus a place
//                         (5 km) for the first screen of 50 rows, median
//   library_open_ms       opening that index and listing its first screen, median
//   import_kill_lost      `kestro-dump import` killed at five random moments, then run to its
//                         end: recordings the index holds as imported whose copy does not
//                         verify (0)
//
// Options: --skip-import, --skip-query, --skip-kill; --runs N (import runs, default 3).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "library/import.h"
#include "library/library_files.h"
#include "library/sqlite_library_index.h"
#include "library/verify.h"
#include "trips/trips.h"

namespace {

using namespace kestro;
using namespace kestro::bench;
namespace fs = std::filesystem;

// Drops the page cache of every file below `folder` (ours only: nobody else's cache goes).
void DropPages(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

void Empty(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
}

int64_t TreeBytes(const std::string& folder) {
    int64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += static_cast<int64_t>(entry.file_size());
        }
    }
    return bytes;
}

double TimeCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return SecondsSince(start);
}

bool ImportGoal(int runs) {
    const std::string card = InputDir() + "/library-card-1g";
    // 24 recordings of 20 s, two noisy 640x360 channels at 8 Mbit/s each: about 1 GB.
    if (!GenerateOnce(card + ".done", "'" + card +
                                          "' --event 4 --drive 16 --park 4 --seconds 20 "
                                          "--size 640x360 --channels 2 --noise 12 "
                                          "--bitrate 8000")) {
        std::fprintf(stderr, "cannot write the card\n");
        return false;
    }
    const std::string out = InputDir() + "/library-run";
    std::fprintf(stderr, "card: %.0f MB\n", static_cast<double>(TreeBytes(card)) / 1e6);
    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < runs; ++run) {
        Empty(out);
        DropPages(card);
        const auto start = Clock::now();
        {
            fs::create_directories(out + "/lib");
            std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(out + "/lib");
            if (!index) {
                return false;
            }
            const ImportResult result =
                ImportRecordings({card, out + "/lib", card, "card"}, *index);
            if (result.failed != 0 || result.imported == 0) {
                std::fprintf(stderr, "import failed: %d\n", result.failed);
                return false;
            }
        }
        ours.push_back(SecondsSince(start));
        Empty(out);
        DropPages(card);
        // The copy's files and folders are flushed (fsync each, as ours are), not the whole
        // system's dirty pages, which other processes' writes would add to.
        const std::string copy = out + "/copy";
        peer.push_back(TimeCommand("cp -r '" + card + "' '" + copy + "' && find '" + copy +
                                   "' -exec sync {} + && find '" + card + "' '" + copy +
                                   "' -type f -name '*.?DR' -print0 | xargs -0 sha256sum "
                                   ">/dev/null"));
        std::fprintf(stderr, "  import run %d: ours %.2f s, cp + sync + sha256sum %.2f s\n", run,
                     ours.back(), peer.back());
    }
    Empty(out);
    const double o = Median(ours);
    const double p = Median(peer);
    return PrintGoal("import_vs_cp_sha256", o / p, "<=", 1.0, o, p);
}

// 100,000 recordings over three years, one to two hundred a day, driving around four towns;
// a tenth with a note.
std::string MakeLargeIndex() {
    const std::string folder = InputDir() + "/library-100k";
    if (fs::exists(folder + "/made")) {
        return folder;
    }
    Empty(folder);
    std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(folder);
    if (!index) {
        return {};
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double towns[4][2] = {
        {48.137, 11.575}, {52.520, 13.405}, {50.110, 8.682}, {53.551, 9.993}};
    const char* words[] = {"bridge", "rain", "tunnel", "police", "deer", "snow", "queue", "border"};
    std::vector<LibraryRecording> rows;
    int64_t start = *RecordingNameTime("20240101_080000_I.CDR");
    for (int i = 0; i < 100000; ++i) {
        LibraryRecording r;
        start += 60 + static_cast<int64_t>(unit(random) * 900);
        r.startSec = start;
        r.lengthSec = 60;
        r.endSec = start + 60;
        r.kind = i % 20 == 0  ? LibraryKind::Event
                 : i % 7 == 0 ? LibraryKind::Park
                              : LibraryKind::Drive;
        char name[40];
        std::snprintf(name, sizeof name, "%s_%c.CDR", FormatTripTime(start).c_str(),
                      r.kind == LibraryKind::Event  ? 'E'
                      : r.kind == LibraryKind::Park ? 'P'
                                                    : 'I');
        r.originalName = name;
        r.relativePath = DayFolderOf(start) + "/" + name;
        char hash[65];
        std::snprintf(hash, sizeof hash, "%064x", i);
        r.sha256 = hash;
        r.sizeBytes = 60'000'000;
        r.channels = 2;
        r.codec = "h264";
        const double* town = towns[i / 25 % 4];
        const double lat = town[0] + (unit(random) - 0.5) * 0.6;
        const double lon = town[1] + (unit(random) - 0.5) * 0.9;
        r.box = GeoBox{lat, lat + 0.01, lon, lon + 0.015};
        r.eventLat = lat;
        r.eventLon = lon;
        if (i % 10 == 0) {
            r.note = std::string(words[i % 8]) + " near " + words[(i / 10) % 8];
        }
        rows.push_back(std::move(r));
    }
    if (!index->AddImported(rows) || !index->RegroupTrips()) {
        std::fprintf(stderr, "cannot fill the index: %s\n", index->LastError().c_str());
        return {};
    }
    std::ofstream(folder + "/made") << "100000\n";
    return folder;
}

LibraryFilter ScreenFilter() {
    LibraryFilter filter;
    filter.fromSec = ParseCivilDate("2025-03-01");
    filter.toSec = ParseCivilDate("2025-04-01");
    filter.near = NearPlace{48.137, 11.575, 5.0};
    filter.limit = 50;
    return filter;
}

bool QueryGoals() {
    const std::string folder = MakeLargeIndex();
    if (folder.empty()) {
        return false;
    }
    std::vector<double> query;
    std::vector<double> open;
    size_t rows = 0;
    for (int run = 0; run < 21; ++run) {
        auto start = Clock::now();
        std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(folder);
        LibraryFilter first;
        first.limit = 50;
        const size_t screen = index ? index->Recordings(first).size() : 0;
        open.push_back(SecondsSince(start) * 1000);
        if (screen != 50) {
            std::fprintf(stderr, "first screen: %zu rows\n", screen);
            return false;
        }
        start = Clock::now();
        rows = index->Recordings(ScreenFilter()).size();
        query.push_back(SecondsSince(start) * 1000);
    }
    std::fprintf(stderr, "query rows: %zu\n", rows);
    const bool queryMet = PrintGoal("library_query_ms", Median(query), "<=", 50, Median(query), 0);
    const bool openMet = PrintGoal("library_open_ms", Median(open), "<=", 300, Median(open), 0);
    return queryMet && openMet;
}

bool KillGoal() {
    const std::string card = InputDir() + "/library-card-kill";
    if (!GenerateOnce(card + ".done", "'" + card +
                                          "' --event 4 --drive 12 --park 4 --seconds 5 "
                                          "--size 320x180 --channels 2 --noise 8")) {
        return false;
    }
    const std::string library = InputDir() + "/library-kill-run";
    Empty(library);
    const std::string dump = ExecutableDir() + "/kestro-dump";
    // One uncut import gives the span the kills are spread over.
    const double whole = TimeCommand("'" + dump + "' import '" + card + "' --library '" + library +
                                     "' >/dev/null 2>&1");
    Empty(library);
    std::mt19937 random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> moment(0.0, whole);
    int lost = 0;
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execl(dump.c_str(), dump.c_str(), "import", card.c_str(), "--library", library.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const double at = moment(random);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(library);
        const VerifyResult verify = VerifyLibrary(library, *index);
        std::fprintf(stderr, "  killed at %.2f s of %.2f s: %d verify, %zu mismatch, %zu missing\n",
                     at, whole, verify.ok, verify.mismatched.size(), verify.missing.size());
        lost += static_cast<int>(verify.mismatched.size() + verify.missing.size());
    }
    if (TimeCommand("'" + dump + "' import '" + card + "' --library '" + library +
                    "' >/dev/null 2>&1") < 0) {
        std::fprintf(stderr, "the last import failed\n");
        ++lost;
    }
    std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(library);
    const VerifyResult verify = VerifyLibrary(library, *index);
    const size_t expected = FindRecordingFiles(card).size();
    lost += static_cast<int>(verify.mismatched.size() + verify.missing.size());
    std::fprintf(stderr, "after the last import: %d of %zu verify\n", verify.ok, expected);
    if (static_cast<size_t>(verify.ok) != expected) {
        ++lost;
    }
    Empty(library);
    return PrintGoal("import_kill_lost", lost, "<=", 0, lost, 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool import = true;
    bool query = true;
    bool kill = true;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-import") == 0) {
            import = false;
        } else if (std::strcmp(argv[i], "--skip-query") == 0) {
            query = false;
        } else if (std::strcmp(argv[i], "--skip-kill") == 0) {
            kill = false;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        }
    }
    bool met = true;
    if (query) {
        met = QueryGoals() && met;
    }
    if (kill) {
        met = KillGoal() && met;
    }
    if (import) {
        met = ImportGoal(runs) && met;
    }
    return met ? 0 : 1;
}
