// Damaged recordings on a card, end to end. cardgen --bad-files adds four driving
// recordings to a small card: one of zero bytes, one cut off in the middle of a sample,
// one whose header the camera never finished (placeholder counts, no list size, no index)
// and one with a video sample of noise. The catalogue must list every one of them with the
// length its header allows, and the real playback engine, driven row by row as the card
// list does, must play what each file holds or end at once, and then ask for the next row,
// without crashing or hanging.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "media/playback_engine.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/engine_window.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 2;
constexpr int kFps = 30;
constexpr int kFrames = kSeconds * kFps;

// What cardgen says about a recording: its damage and, for the samples left whole, how many
// channel-0 video samples there are.
struct Manifest {
    std::string damage = "none";
    int channel0Samples = 0;
};

Manifest ReadManifest(const fs::path& recording) {
    Manifest m;
    std::ifstream in(recording.parent_path() / ".manifest" /
                     (recording.filename().string() + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("damage ", 0) == 0) {
            m.damage = line.substr(7);
        } else if (line.rfind("video 0 ", 0) == 0) {
            ++m.channel0Samples;
        }
    }
    return m;
}

class RowSink : public CardListSink {
  public:
    void Clear() override { rows.clear(); }
    void AppendRow(const CardListRow& row) override { rows.push_back(row); }
    std::vector<CardListRow> rows;
};

class PictureCounter : public PictureSink {
  public:
    PictureSize PaneTextureSize(int) override { return {64, 36}; }
    void PresentPicture(int, const YuvPicture&) override {
        std::lock_guard lock(mutex);
        ++pictures;
    }
    int Take() {
        std::lock_guard lock(mutex);
        const int n = pictures;
        pictures = 0;
        return n;
    }

  private:
    std::mutex mutex;
    int pictures = 0;  // guarded by mutex
};

// The card list's side of playback, answered from the catalogue.
class CatalogueHost : public NullPlaybackHost {
  public:
    CatalogueHost(CardCatalogue& catalogue, const std::vector<CardListRow>& rows)
        : m_catalogue(catalogue), m_rows(rows) {}
    std::optional<PlayItem> Resolve(const PlayRequest& request) override {
        // Row 0 plays the entry of the list's first row.
        const int index =
            request.row == 0 ? (m_rows.empty() ? 0 : m_rows.front().rowData) : request.entry;
        return CardPlayItem(index, m_catalogue.Entry(index));
    }
    const EntryPathSource& EntryPaths() override { return m_catalogue; }
    void RecordingOpened(const PlayItem& item, const ChannelInfo& c) override {
        m_catalogue.StoreEntryChannels(item.entryIndex, c);
    }
    intptr_t RowData(ActiveList, int row) override { return m_rows.at(row).rowData; }

  private:
    CardCatalogue& m_catalogue;
    const std::vector<CardListRow>& m_rows;
};

// Stands in for the main window: the engine's messages and timers go to the engine; the
// telemetry messages (one per channel-0 sample played) and the requests for the next row
// are counted.
class Window : public test::EngineWindow {
  public:
    Window(CardCatalogue& catalogue, const std::vector<CardListRow>& rows)
        : host(catalogue, rows),
          engine(std::make_unique<PlaybackEngine>(this, timers(), host, state, sink)) {
        Attach(engine.get());
        for (int pane = 0; pane < kPaneCount; ++pane) {
            engine->state().setPaneRect(pane, {0, 0, 64, 36});
        }
    }
    ~Window() override { engine->Teardown(); }

    // What the card list does for a double click on `row`; true when the engine asked for
    // the next row within `limit_ms` (a hang otherwise).
    bool PlayRow(int row, int entry, int limit_ms = 60000) {
        playNext = 0;
        telemetry = 0;
        engine->ResetForNewItem(ActiveList::Card, row);
        engine->SetCurrentEntry(entry);
        engine->StartItemTimers();
        QElapsedTimer clock;
        clock.start();
        while (playNext == 0 && clock.elapsed() < limit_ms) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return playNext > 0;
    }

    CatalogueHost host;
    EngineState state;
    PictureCounter sink;
    std::unique_ptr<PlaybackEngine> engine;
    int playNext = 0;
    int telemetry = 0;

  protected:
    bool Intercept(const WindowMessage& m) override {
        if (m.number == IdNumber(EngineMessage::UM_PLAY_NEXT)) {
            ++playNext;
        } else if (m.number == IdNumber(EngineMessage::UM_TELEMETRY)) {
            ++telemetry;
        }
        return false;
    }
};

class BadFilesCard : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        m_dir = new test::TempDir;
        m_root = m_dir->file("card");
        const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen '" + m_root +
                                    "' --event 1 --drive 1 --park 1 --bad-files --seconds " +
                                    std::to_string(kSeconds) + " --size 160x90 > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { delete m_dir; }

    // The catalogue of the card and its rows; file name -> (row, manifest).
    void Build() {
        const BuildOutcome outcome =
            catalogue.BuildCatalogue(CardSelection{m_root + "/", 1, kFolderDrive});
        ASSERT_TRUE(outcome.listed);
        for (int row = 0; row < static_cast<int>(sink.rows.size()); ++row) {
            const std::optional<RecordingEntry> entry = catalogue.Entry(sink.rows[row].rowData);
            ASSERT_TRUE(entry);
            const std::optional<std::string> path = catalogue.FindEntryPath(*entry);
            ASSERT_TRUE(path) << entry->name;
            byName[entry->name] = {row, ReadManifest(*path), *entry};
        }
    }

    struct Listed {
        int row;
        Manifest manifest;
        RecordingEntry entry;
    };
    static test::TempDir* m_dir;
    static std::string m_root;
    RowSink sink;
    CardCatalogue catalogue{&sink};
    std::map<std::string, Listed> byName;
};
test::TempDir* BadFilesCard::m_dir = nullptr;
std::string BadFilesCard::m_root;

// Every file is listed, with the length its header allows: a truncated file still has its
// finished header; an empty file and a placeholder header give no length.
TEST_F(BadFilesCard, CatalogueListsEveryRecordingWithTheLengthItsHeaderAllows) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(sink.rows.size(), 7u);  // event, drive, parking and the four damaged drives
    const std::map<std::string, std::pair<std::string, int>> expected = {
        // damage -> (length column, frame count from the probe)
        {"none", {"00:02", kFrames}},      {"empty", {"00:00", 0}},
        {"truncated", {"00:02", kFrames}}, {"placeholder", {"00:00", 0}},
        {"corrupt", {"00:02", kFrames}},
    };
    std::multiset<std::string> damages;
    for (const auto& [name, listed] : byName) {
        damages.insert(listed.manifest.damage);
        const auto& [length, frames] = expected.at(listed.manifest.damage);
        EXPECT_EQ(sink.rows[listed.row].length, length) << name;
        EXPECT_EQ(listed.entry.frameCount, frames) << name;
        EXPECT_EQ(sink.rows[listed.row].title, FormatEntryTitle(listed.entry)) << name;
    }
    EXPECT_EQ(damages, (std::multiset<std::string>{"none", "none", "none", "empty", "truncated",
                                                   "placeholder", "corrupt"}));
}

// Row by row through the real engine: every row ends with a request for the next one; the
// engine plays every channel-0 sample that is whole in the file (a truncated file may
// also hand over the part of the sample that was cut) and nothing of an empty file.
TEST_F(BadFilesCard, EveryRowPlaysWhatItHoldsThenAsksForTheNext) {
    ASSERT_NO_FATAL_FAILURE(Build());
    Window window(catalogue, sink.rows);
    for (const auto& [name, listed] : byName) {
        SCOPED_TRACE(name + " (" + listed.manifest.damage + ")");
        ASSERT_TRUE(window.PlayRow(listed.row, sink.rows[listed.row].rowData))
            << "no request for the next row";
        const int pictures = window.sink.Take();
        const int whole = listed.manifest.channel0Samples;
        if (listed.manifest.damage == "empty") {
            EXPECT_EQ(whole, 0);
            EXPECT_EQ(window.telemetry, 0);
            EXPECT_EQ(pictures, 0);
        } else if (listed.manifest.damage == "truncated") {
            EXPECT_GT(whole, 0);
            EXPECT_LT(whole, kFrames);
            EXPECT_GE(window.telemetry, whole);
            EXPECT_LE(window.telemetry, whole + 1);
            EXPECT_GT(pictures, 0);
        } else {
            EXPECT_EQ(whole, kFrames);
            EXPECT_EQ(window.telemetry, kFrames);
            // Two channels; the noise sample may cost channel 0 its pictures up to the next
            // key sample, never channel 1's.
            EXPECT_GE(pictures, kFrames);
        }
    }
    EXPECT_FALSE(window.engine->readerExists());
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
