// Cards written by cardgen, end to end: the "--card" folders are found among this
// machine's drives, the drive watcher lists the last card, a letter button rebuilds the
// other one, and every row leads through the catalogue to a recording the reader opens
// with the channels, length and size its manifest states. The manifests' dot-folders are
// never walked. "kestro-dump catalogue" prints, for each card, the rows that the manifests
// and the folders' own order call for, and refuses folders that are not cards.
// "kestro-dump trips" prints the drives and parking periods of cards with several drives
// and of a drive across midnight at the end of a year.
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "catalogue/card_messages.h"
#include "catalogue/drive_watcher.h"
#include "media/recording_reader.h"
#include "tests/catalogue/list_sink.h"
#include "tests/catalogue/message_log.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using enum CardMessage;
using test::MessageLog;
using test::RecordingListSink;
using test::TempDir;

struct Manifest {
    std::string file;
    int seconds = -1;
    int channels = -1;
};

Manifest ReadManifestFile(const fs::path& manifestPath) {
    Manifest manifest;
    std::ifstream in(manifestPath);
    std::string key;
    while (in >> key) {
        if (key == "file") {
            in >> manifest.file;
        } else if (key == "seconds") {
            in >> manifest.seconds;
        } else if (key == "channels") {
            in >> manifest.channels;
        } else if (key == "samples") {
            break;
        }
        in.ignore(1 << 20, '\n');
    }
    return manifest;
}

// What cardgen states about a recording, from <folder>/.manifest/<name>.txt.
Manifest ReadManifest(const fs::path& recording) {
    return ReadManifestFile(recording.parent_path() / ".manifest" /
                            (recording.filename().string() + ".txt"));
}

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error
};

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    result.status = pclose(pipe);
    return result;
}

std::string DumpCatalogue(const std::string& folder) {
    return std::string(KESTRO_BIN_DIR) + "/kestro-dump catalogue '" + folder + "'";
}

// The card list a card written by cardgen calls for, in the printed form of
// "kestro-dump catalogue": its recordings folder by folder (event, driving, parking) in the
// order the file system lists them, each titled by the date and time of its name, with the
// length its manifest states and the picture of its type letter; then the bounds. Every
// manifest of a folder must belong to one of its recordings.
std::string ExpectedDump(const std::string& root, const std::string& drivingFolder) {
    std::ostringstream out;
    int entry = 0;
    std::vector<int> bounds = {0};
    for (const std::string& folder : {std::string("EVENT"), drivingFolder, std::string("PARK")}) {
        const fs::path dir = fs::path(root) / folder;
        std::set<std::string> manifests;
        std::set<std::string> recordings;
        if (fs::exists(dir / ".manifest")) {
            for (const auto& item : fs::directory_iterator(dir / ".manifest")) {
                manifests.insert(ReadManifestFile(item.path()).file);
            }
        }
        if (fs::exists(dir)) {
            for (const auto& item : fs::directory_iterator(dir)) {
                if (item.is_regular_file()) {
                    recordings.insert(item.path().filename().string());
                }
            }
            // The list is in file-name order (the set's order), whatever the folder's.
            for (const std::string& name : recordings) {
                const Manifest manifest = ReadManifest(dir / name);
                char line[128];
                std::snprintf(line, sizeof line,
                              "%.4s/%.2s/%.2s  %.2s:%.2s:%.2s\t%02d:%02d\t%d\t%d\n", name.c_str(),
                              name.c_str() + 4, name.c_str() + 6, name.c_str() + 9,
                              name.c_str() + 11, name.c_str() + 13, manifest.seconds / 60,
                              manifest.seconds % 60,
                              name[16] == 'E'   ? 0
                              : name[16] == 'I' ? 1
                                                : 2,
                              entry++);
                out << line;
            }
        }
        EXPECT_EQ(recordings, manifests) << folder;
        bounds.push_back(entry);
    }
    out << "bounds " << bounds[0] << ' ' << bounds[1] << ' ' << bounds[2] << ' ' << bounds[3]
        << '\n';
    return out.str();
}

class CardgenCards : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        m_dir = new TempDir;
        const std::string cardgen = std::string(KESTRO_BIN_DIR) + "/cardgen";
        const std::string common = " --size 80x32 --jobs 2 >/dev/null";
        m_ok = std::system((cardgen + " '" + DriveCard() + "' --event 2 --drive 3 --park 3" +
                            " --seconds 2 --channels 1" + common)
                               .c_str()) == 0 &&
               std::system((cardgen + " '" + NormalCard() + "' --normal --event 1 --drive 2" +
                            " --park 0 --seconds 3 --channels 2 --start 20261201_080000" +
                            " --ext AVI" + common)
                               .c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete m_dir;
        m_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(m_ok) << "cardgen failed"; }

    static std::string DriveCard() { return m_dir->file("drive card"); }
    static std::string NormalCard() { return m_dir->file("normal-card"); }

    // Every row: its entry leads to a recording of the card that the reader opens, with
    // the manifest's channels and length, the file's size and the row texts of its name.
    static void ExpectRowsMatchTheCard(const CardCatalogue& catalogue,
                                       const RecordingListSink& list, const std::string& root,
                                       std::set<std::string> expectedNames) {
        std::set<std::string> listed;
        for (const CardListRow& row : list.rows) {
            const std::optional<RecordingEntry> entry = catalogue.Entry(row.rowData);
            ASSERT_TRUE(entry.has_value());
            const std::string name = entry->name;
            listed.insert(name);
            EXPECT_EQ(row.title, FormatEntryTitle(*entry));
            EXPECT_EQ(row.image, RowImageOfTypeLetter(name[16])) << name;

            const std::optional<std::string> path = catalogue.FindEntryPath(*entry);
            ASSERT_TRUE(path.has_value()) << name;
            EXPECT_EQ(path->rfind(root, 0), 0u) << *path;
            EXPECT_EQ(fs::path(*path).filename(), name);
            EXPECT_EQ(entry->sizeLow, fs::file_size(*path)) << name;
            const Manifest manifest = ReadManifest(*path);
            EXPECT_EQ(entry->durationSec, manifest.seconds) << name;
            EXPECT_EQ(row.length, FormatPlayingTime(manifest.seconds)) << name;

            RecordingReader reader;
            ChannelInfo channels;
            ASSERT_EQ(reader.OpenRecordingForEntry(*entry, catalogue, channels), 1) << name;
            int present = 0;
            for (const uint16_t slot : channels.slot) {
                present += slot != 0 ? 1 : 0;
            }
            EXPECT_EQ(present, manifest.channels) << name;
        }
        EXPECT_EQ(listed, expectedNames);
    }

    static TempDir* m_dir;
    static bool m_ok;
};

TempDir* CardgenCards::m_dir = nullptr;
bool CardgenCards::m_ok = false;

TEST_F(CardgenCards, TheWatcherFindsBothCardsAndListsTheLastOne) {
    DriveListOptions options;
    options.cardFolders = {DriveCard(), NormalCard()};
    DriveList drives(options);
    CardDiscovery cards([&] { return drives.Drives(); });
    RecordingListSink list;
    CardCatalogue catalogue(&list);
    MessageLog window;
    DriveWatchEvents events;
    DriveWatcher watcher(&window, events, cards, catalogue);
    ASSERT_TRUE(watcher.Start());
    events.SetRescan();
    ASSERT_TRUE(window.PumpUntil([&] {
        return !window.entries.empty() && window.entries.back().number == IdNumber(UM_DRIVES_FOUND);
    }));
    EXPECT_EQ(window.Numbers(), MessageLog::NumbersOf({UM_SCAN_STARTED, UM_ENUM_STARTED,
                                                       UM_ENUM_DONE, UM_DRIVES_FOUND}));

    const std::vector<Drive> all = drives.Drives();
    const CardScan scan = cards.LastScan();
    ASSERT_EQ(scan.count, 2);
    EXPECT_EQ(scan.letters[0], all[all.size() - 2].letter);
    EXPECT_EQ(scan.letters[1], all[all.size() - 1].letter);
    EXPECT_EQ(cards.DriveRoot(), NormalCard() + "/");
    EXPECT_EQ(cards.DrivingFolder(), kFolderNormal);

    // Event 1, driving ("NORMAL") 2, no parking folder.
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 1, 3, 3}));
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].title, "2026/12/01  08:00:06");  // the event comes first
    EXPECT_EQ(list.rows[0].image, 0);
    ExpectRowsMatchTheCard(
        catalogue, list, NormalCard() + "/",
        {"20261201_080006_E.AVI", "20261201_080000_I.AVI", "20261201_080003_I.AVI"});
}

TEST_F(CardgenCards, ALetterButtonRebuildsTheOtherCardWithItsOwnFolders) {
    DriveListOptions options;
    options.cardFolders = {DriveCard(), NormalCard()};
    DriveList drives(options);
    CardDiscovery cards([&] { return drives.Drives(); });
    const CardScan scan = cards.ScanDrives();
    ASSERT_EQ(scan.count, 2);

    RecordingListSink list;
    CardCatalogue catalogue(&list);
    MessageLog window;
    bool ready = false;
    CardRescanWorker worker(&window, cards, catalogue, [&] { ready = true; });
    ASSERT_TRUE(cards.ChooseCard(scan.letters[0]));
    EXPECT_EQ(cards.DriveRoot(), DriveCard() + "/");
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(window.PumpUntil([&] { return !worker.Running(); }));
    EXPECT_TRUE(ready);
    EXPECT_EQ(window.Numbers(), MessageLog::NumbersOf({UM_ENUM_STARTED, UM_ENUM_DONE}));

    // Event 2, driving ("DRIVE", although the last folder test saw "NORMAL") 3, parking 3.
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 2, 5, 8}));
    for (int c = 0; c < kCategoryCount; ++c) {
        for (const std::string& path : catalogue.CategoryPaths(RecordingCategory(c))) {
            EXPECT_EQ(path.find("/."), std::string::npos) << path;  // no manifest folder
            EXPECT_EQ(path.find("/INFO/"), std::string::npos) << path;
        }
    }
    ExpectRowsMatchTheCard(
        catalogue, list, DriveCard() + "/",
        {"20261130_120000_I.CDR", "20261130_120002_I.CDR", "20261130_120006_I.CDR",
         "20261130_120004_E.CDR", "20261130_120008_E.CDR", "20261130_120010_P.PDR",
         "20261130_120012_P.PDR", "20261130_120014_T.PDR"});

    // "Parking" lists the P and T recordings with the parking picture.
    catalogue.PressCategoryButton(kHighlightParking);
    ASSERT_EQ(list.rows.size(), 3u);
    for (const CardListRow& row : list.rows) {
        EXPECT_EQ(row.image, 2);
        EXPECT_GE(row.rowData, 5);
    }
}

TEST_F(CardgenCards, TheDumpPrintsTheCardListThatTheManifestsCallFor) {
    const struct {
        std::string root;
        std::string drivingFolder;
        size_t rows;
    } cards[] = {{DriveCard(), "DRIVE", 8}, {NormalCard(), "NORMAL", 3}};
    for (const auto& card : cards) {
        const CommandResult result = RunCommand(DumpCatalogue(card.root));
        EXPECT_EQ(result.status, 0) << card.root;
        const std::string expected = ExpectedDump(card.root, card.drivingFolder);
        EXPECT_EQ(result.output, expected) << card.root;
        EXPECT_EQ(static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')),
                  card.rows + 1);
        // A trailing slash names the same card.
        EXPECT_EQ(RunCommand(DumpCatalogue(card.root + "/")).output, result.output);
    }
}

TEST_F(CardgenCards, TheDumpRefusesFoldersThatAreNotCards) {
    TempDir dir;
    const fs::path empty = fs::path(dir.path()) / "empty";
    fs::create_directories(empty);
    // A plain file where the camera keeps its parking folder, beside a driving folder.
    const fs::path parkFile = fs::path(dir.path()) / "park-file";
    fs::create_directories(parkFile / "DRIVE");
    std::ofstream(parkFile / "PARK") << "not a folder";
    // The event folder alone: no driving folder.
    const fs::path eventOnly = fs::path(dir.path()) / "event-only";
    fs::create_directories(eventOnly / "EVENT");
    for (const fs::path& folder : {empty, parkFile, eventOnly, fs::path(dir.path()) / "missing"}) {
        const CommandResult result = RunCommand(DumpCatalogue(folder.string()));
        EXPECT_NE(result.status, 0) << folder;
        EXPECT_EQ(result.output, "kestro-dump: not a camera card: " + folder.string() + "\n");
    }
    // A card with an empty driving folder is a card with an empty list.
    fs::create_directories(empty / "NORMAL");
    const CommandResult result = RunCommand(DumpCatalogue(empty.string()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "bounds 0 0 0 0\n");
}

// Cards of several drives (cardgen --trips): the recordings of a card follow each other
// without gaps, drives ten minutes apart, events spread among the driving recordings (for
// 2 events among 6: the third and the sixth), then the parking recordings. Damaged files
// (cardgen --bad-files) whose length is unknown stay in their drive.
TEST(TripsDump, DrivesAndParkingOfCardgenCards) {
    TempDir dir;
    const std::string cardgen = std::string(KESTRO_BIN_DIR) + "/cardgen";
    const std::string common = " --seconds 2 --size 80x32 --channels 1 --jobs 2 >/dev/null";
    const std::string twoDrives = dir.file("two drives");
    const std::string newYear = dir.file("new-year");
    const std::string damaged = dir.file("damaged");
    ASSERT_EQ(std::system((cardgen + " '" + twoDrives + "' --event 2 --drive 4 --park 2" +
                           " --trips 2" + common)
                              .c_str()),
              0);
    ASSERT_EQ(std::system((cardgen + " '" + newYear + "' --normal --event 0 --drive 3 --park 0" +
                           " --start 20261231_235956 --ext AVI" + common)
                              .c_str()),
              0);
    // Seven recordings of 10 s back to back, the fourth empty and the sixth with an
    // unfinished header: the catalogue knows no length of either.
    ASSERT_EQ(
        std::system((cardgen + " '" + damaged + "' --event 0 --drive 3 --park 0" +
                     " --bad-files --seconds 10 --size 80x32 --channels 1 --jobs 2" + " >/dev/null")
                        .c_str()),
        0);
    const auto dumpTrips = [](const std::string& folder) {
        return RunCommand(std::string(KESTRO_BIN_DIR) + "/kestro-dump trips '" + folder + "'");
    };
    CommandResult result = dumpTrips(twoDrives);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              "2026/11/30 12:00:00\t2026/11/30 12:00:06\t3\t1\tdrive\n"
              "2026/11/30 12:10:06\t2026/11/30 12:10:12\t3\t1\tdrive\n"
              "2026/11/30 12:10:12\t2026/11/30 12:10:16\t2\t0\tpark\n");
    result = dumpTrips(newYear);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "2026/12/31 23:59:56\t2027/01/01 00:00:02\t3\t0\tdrive\n");
    result = dumpTrips(damaged);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "2026/11/30 12:00:00\t2026/11/30 12:01:10\t7\t0\tdrive\n");

    // Not a card: the same refusal as "catalogue"; an empty card has no trips.
    const fs::path notACard = fs::path(dir.path()) / "plain";
    fs::create_directories(notACard / "EVENT");
    result = dumpTrips(notACard.string());
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, "kestro-dump: not a camera card: " + notACard.string() + "\n");
    fs::create_directories(notACard / "DRIVE");
    result = dumpTrips(notACard.string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace kestro
