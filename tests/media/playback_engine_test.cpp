// The playback engine with real threads, a Qt event loop and no window: real recordings
// written by cardgen, a fake window that routes the engine's messages and timers, and a
// picture sink that records what would be shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>

#include "media/playback_engine.h"
#include "tests/media/video_fixture.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/engine_window.h"

namespace kestro {
namespace {

using enum EngineMessage;

using Clock = std::chrono::steady_clock;

class RecordingSink : public PictureSink {
  public:
    PictureSize PaneTextureSize(int pane) override {
        std::lock_guard lock(mutex);
        return sizes[pane];
    }
    void PresentPicture(int pane, const YuvPicture& picture) override {
        std::lock_guard lock(mutex);
        ++pictures[pane];
        lastSize = {picture.width, picture.height};
        if (hashing) {
            hashes.emplace_back(pane, test::Md5Of(picture));
        }
    }
    // Hash of the last picture shown in `pane`.
    std::string lastHash(int pane) {
        std::lock_guard lock(mutex);
        for (auto it = hashes.rbegin(); it != hashes.rend(); ++it) {
            if (it->first == pane) {
                return it->second;
            }
        }
        return {};
    }
    int count(int pane) {
        std::lock_guard lock(mutex);
        return pictures[pane];
    }
    std::mutex mutex;
    std::map<int, int> pictures;  // guarded by mutex
    PictureSize lastSize;         // guarded by mutex
    std::array<PictureSize, kPaneCount> sizes{{{64, 36}, {64, 36}, {64, 36}, {64, 36}}};
    bool hashing = false;                             // guarded by mutex
    std::vector<std::pair<int, std::string>> hashes;  // guarded by mutex: pane, MD5
};

class FakeHost : public PlaybackSource, public PlaybackView {
  public:
    // The card list holds entry 7 in its first row; the PC list `rows`.
    std::optional<PlayItem> Resolve(const PlayRequest& request) override {
        if (request.list == ActiveList::Card) {
            if (!cardReady) {
                return std::nullopt;
            }
            const int index = request.row == 0 ? 7 : request.entry;
            return CardPlayItem(index, index == 7 ? std::optional(entry) : std::nullopt);
        }
        if (!pcListingComplete) {
            return std::nullopt;
        }
        const std::string path = rows.at(request.row);
        return FilePlayItem(request, path, std::filesystem::path(path).filename().string());
    }
    const EntryPathSource& EntryPaths() override { return paths; }
    void RecordingOpened(const PlayItem& item, const ChannelInfo& c) override {
        if (item.entryIndex >= 0) {  // a card entry
            storedIndex = item.entryIndex;
            storedChannels = c;
        }
    }
    bool SelectFirstSelectedRow(int& row, intptr_t& data) override {
        row = selectedRow;
        data = 0;
        return selectedRow >= 1;
    }
    intptr_t RowData(ActiveList, int) override { return 0; }
    int CatalogueEntryCount() override { return 0; }
    void ShowChannelPanes(const ChannelInfo& c) override { shown = c; }
    void HideAllPanes() override { shown = ChannelInfo{}; }
    void RecreatePaneRenderers() override {}
    void HideMapWindows() override {}
    void SetLengthLabel(const std::string& t) override { lengthLabel = t; }
    void SetTitleLabel(const std::string& t) override { titleLabel = t; }
    void SetSpeedLabel(const std::string& t) override { speedLabel = t; }
    void SetSeekRange(int m) override { seekRange = m; }
    void SetSeekPosition(int p) override { seekPosition = p; }
    bool SeekSliderDragging() override { return false; }
    void ShowPlayFace(bool playing) override { playingFace = playing; }
    void ClearGraphPanel() override {}
    void RedrawGraph() override {}
    void ShowWaitNotice() override { notice = true; }
    void CloseWaitNotice() override { notice = false; }

    struct Paths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry& e) const override {
            if (path.empty() || std::string(e.name) != "20261130_120000_I.CDR") {
                return std::nullopt;
            }
            return path;
        }
        std::string path;
    } paths;
    bool cardReady = false;
    bool pcListingComplete = true;
    RecordingEntry entry;
    int storedIndex = -1;
    ChannelInfo storedChannels;
    std::vector<std::string> rows = {"..", ""};
    int selectedRow = 1;
    ChannelInfo shown;
    std::string lengthLabel, titleLabel, speedLabel;
    bool notice = false;
    int seekRange = -1, seekPosition = -1;
    bool playingFace = false;
};

// Stands in for the main window: engine messages and timers go to the engine, and are
// recorded.
class FakeWindow : public test::EngineWindow {
  public:
    FakeWindow() : engine(std::make_unique<PlaybackEngine>(this, timers(), host, state, sink)) {
        Attach(engine.get());
        for (int pane = 0; pane < kPaneCount; ++pane) {
            engine->state().setPaneRect(pane, {0, 0, 64, 36});
        }
    }
    ~FakeWindow() override { engine->Teardown(); }

    // The list panel's play-item handling, reduced to what the engine needs.
    void PlayPcRow(int row) {
        int seconds = 0, frames = 0;
        ProbeRecordingDuration(host.rows[row], seconds, frames);
        engine->ResetForNewItem(ActiveList::Pc, row);
        engine->SetCurrentFile(seconds, frames);
        engine->StartItemTimers();
    }

    FakeHost host;
    EngineState state;
    RecordingSink sink;
    std::unique_ptr<PlaybackEngine> engine;
    std::multimap<IdNumber, intptr_t> seen;  // by message number
    std::map<IdNumber, Clock::time_point> firstSeen;
    std::vector<intptr_t> telemetry;

  protected:
    bool Intercept(const WindowMessage& m) override {
        seen.emplace(m.number, m.wParam);
        firstSeen.emplace(m.number, Clock::now());
        if (m.number == IdNumber(UM_TELEMETRY)) {
            telemetry.push_back(m.wParam);
            engine->HandleMessage(UM_SEEK_POS, m.wParam, 0);
        }
        return false;
    }
};

std::string Cardgen() {
    return std::string(KESTRO_BIN_DIR) + "/cardgen";
}

class PlaybackEngineTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        m_dir = new test::TempDir;
        m_file = m_dir->file("20261130_120000_I.CDR");
        const std::string command =
            Cardgen() + " --file " + m_file + " --channels 2 --seconds 2 --size 160x90 > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { delete m_dir; }
    static test::TempDir* m_dir;
    static std::string m_file;
};
test::TempDir* PlaybackEngineTest::m_dir = nullptr;
std::string PlaybackEngineTest::m_file;

TEST_F(PlaybackEngineTest, PlaysARecordingToItsEndThenAsksForTheNext) {
    FakeWindow window;
    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT));

    // Every channel-0 sample reported once, in order; the panes of both channels drawn.
    ASSERT_EQ(window.telemetry.size(), 60u);
    for (size_t i = 0; i < window.telemetry.size(); ++i) {
        ASSERT_EQ(window.telemetry[i], static_cast<intptr_t>(i));
    }
    EXPECT_EQ(window.seen.find(UM_PLAYBACK_ENDED)->second, 1);
    // Every frame was shown in the panes of both channels, or dropped as too late (on a
    // loaded machine or under a sanitizer) in both.
    const PlaybackCounters counters = window.engine->counters();
    EXPECT_EQ(counters.frames, 60);
    EXPECT_EQ(counters.presented + counters.dropped, 60);
    EXPECT_GT(counters.presented, 0);
    EXPECT_EQ(window.sink.count(kChannelPane[0]), counters.presented);
    EXPECT_EQ(window.sink.count(kChannelPane[1]), counters.presented);
    EXPECT_EQ(window.sink.count(kChannelPane[2]), 0);
    EXPECT_EQ(window.host.shown.slot[0] + window.host.shown.slot[1], 2);
    EXPECT_EQ(window.host.lengthLabel, "/ 00:02");
    EXPECT_EQ(window.host.titleLabel, "  20261130_120000_I.CDR");
    EXPECT_EQ(window.host.seekRange, 60);
    EXPECT_EQ(window.host.seekPosition, 59);
    EXPECT_TRUE(window.seen.count(UM_GRAPH_REFRESH));
    EXPECT_EQ(window.seen.count(UM_AUDIO_START), 1u);
    EXPECT_FALSE(window.engine->readerExists() || window.engine->decoderExists());

    // The store: text without CR LF, stamps of sensors and texts.
    std::lock_guard lock(window.engine->storeLock());
    const RecordingStore& store = window.engine->store();
    ASSERT_GE(store.texts.size(), 3u);
    for (size_t i = 0; i < store.texts.size(); ++i) {
        EXPECT_EQ(store.texts[i].stamp, static_cast<int32_t>(30 * i));
        EXPECT_EQ(store.texts[i].text.find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_EQ(store.texts[0].text.rfind("$G", 0), 0u);
    ASSERT_GE(store.sensors.size(), 4u);
    EXPECT_EQ(store.sensors[3].stamp, 9);
    EXPECT_EQ(store.channelCounts[0], 60);
}

// A recording whose length is not whole seconds (another writer's, 2.5 s): once it is
// read, the slider spans all of its frames, so its last half second can be sought.
TEST_F(PlaybackEngineTest, TheSliderReachesTheLastPartialSecond) {
    const std::string file = m_dir->file("20261130_120100_I.CDR");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=80x32:rate=30:duration=2.5"
                           " -f lavfi -i sine=sample_rate=8000:duration=2.5 -c:v libx264 -g 12"
                           " -bsf:v h264_mp4toannexb -c:a pcm_s16le -ac 1 -f avi '" +
                           file + "'")
                              .c_str()),
              0);
    FakeWindow window;
    window.host.rows[1] = file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_READER_NOTE));
    EXPECT_EQ(window.host.seekRange, 75);
    EXPECT_EQ(window.engine->totalFrames(), 75);
    // A seek into the last half second lands there (key frames every 12 frames).
    window.engine->SeekSlider(72);
    ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT));
    EXPECT_NE(std::find(window.telemetry.begin(), window.telemetry.end(), 72),
              window.telemetry.end());
    EXPECT_EQ(window.telemetry.back(), 74);
}

// From the card list: the catalogue entry gives the path, the length and the frame limit.
TEST_F(PlaybackEngineTest, CardEntryLimitsTheStoredFrames) {
    FakeWindow window;
    window.host.cardReady = true;
    window.host.paths.path = m_file;
    std::strcpy(window.host.entry.name, "20261130_120000_I.CDR");
    window.host.entry.durationSec = 2;
    window.host.entry.frameCount = 30;  // shorter than the file: 31 channel-0 samples kept
    window.engine->ResetForNewItem(ActiveList::Card, 0);  // row 0 plays the first row's entry
    window.engine->StartItemTimers();
    ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT));
    EXPECT_EQ(window.host.storedIndex, 7);
    EXPECT_EQ(window.host.storedChannels.slot[1], 1);
    EXPECT_EQ(window.engine->frameLimit(), 30);
    EXPECT_EQ(window.engine->totalFrames(), 60);
    EXPECT_EQ(window.host.titleLabel, "  20261130_120000_I.CDR");
    EXPECT_EQ(window.telemetry.size(), 31u);
    std::lock_guard lock(window.engine->storeLock());
    EXPECT_EQ(window.engine->store().channelCounts[0], 31);
}

// A play request that finds nothing to play ends as a recording without samples does: the
// engine stays in its playing state with the playing face, and about 100 ms later (timer
// 1004) the list is asked for its next row.
TEST_F(PlaybackEngineTest, PlayRequestWithNothingToPlayEndsAndAsksForTheNextRow) {
    struct Case {
        const char* name;
        ActiveList list;
        bool cardReady;
        bool pcListingComplete;
        bool fileExists;
    };
    const Case cases[] = {
        {"file that cannot be opened", ActiveList::Pc, false, true, false},
        {"card list not ready", ActiveList::Card, false, true, true},
        {"PC listing not complete", ActiveList::Pc, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.host.cardReady = c.cardReady;
        window.host.pcListingComplete = c.pcListingComplete;
        window.host.paths.path = m_file;
        std::strcpy(window.host.entry.name, "20261130_120000_I.CDR");
        window.host.rows[1] = c.fileExists ? m_file : m_dir->file("missing.CDR");
        window.engine->PlayPause();  // the selected row: playing, playing face
        ASSERT_TRUE(window.WaitFor(UM_PLAY_ITEM, 2000));
        window.engine->ResetForNewItem(c.list, 1);
        window.engine->SetCurrentFile(2, 60);
        window.engine->StartItemTimers();
        ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT, 5000));
        EXPECT_EQ(window.seen.find(UM_PLAYBACK_ENDED)->second, 1);
        EXPECT_TRUE(window.telemetry.empty());
        const auto gap = window.firstSeen[UM_PLAY_NEXT] - window.firstSeen[UM_PLAYBACK_ENDED];
        EXPECT_GE(gap, std::chrono::milliseconds(90));  // timer 1004
        EXPECT_TRUE(window.engine->playing());
        EXPECT_TRUE(window.host.playingFace);
        EXPECT_FALSE(window.engine->readerExists() || window.engine->decoderExists());
    }
}

// The address space the process may still take, for the test below.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(size_t headroomBytes) {
        getrlimit(RLIMIT_AS, &m_saved);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + headroomBytes;
        m_applied = pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool applied() const { return m_applied; }

  private:
    rlimit m_saved{};
    bool m_applied = false;
};

// A recording that claims hours of length (a long PC file, a bad header) takes no room for
// sound it does not hold: with 1 GB of address space left it plays like any other.
TEST_F(PlaybackEngineTest, ClaimedLengthReservesNoSoundRoom) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    mallopt(M_ARENA_MAX, 2);  // threads share the heap instead of reserving arenas of their own
    FakeWindow window;
    window.host.rows[1] = m_file;
    AddressSpaceLimit limit(size_t{1} << 30);
    ASSERT_TRUE(limit.applied());
    window.engine->ResetForNewItem(ActiveList::Pc, 1);
    window.engine->SetCurrentFile(4 * 3600, 60);  // four hours claimed, two seconds held
    window.engine->StartItemTimers();
    ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT));
    EXPECT_EQ(window.telemetry.size(), 60u);
    std::lock_guard lock(window.engine->storeLock());
    EXPECT_GT(window.engine->store().pcm.size(), 5u);
#endif
}

TEST_F(PlaybackEngineTest, StopEndsAllThreeWorkersPromptly) {
    FakeWindow window;
    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_TELEMETRY));
    window.Spin(200);
    ASSERT_TRUE(window.engine->decoderExists());
    window.engine->Stop();
    EXPECT_FALSE(window.engine->playing());
    window.Spin(700);  // the audio thread waits at most 500 ms for its semaphore
    EXPECT_FALSE(window.engine->readerExists());
    EXPECT_FALSE(window.engine->decoderExists());
    EXPECT_FALSE(window.engine->audioExists());
    // A stopped recording ends with 0 and does not move on.
    auto ended = window.seen.find(UM_PLAYBACK_ENDED);
    ASSERT_NE(ended, window.seen.end());
    EXPECT_EQ(ended->second, 0);
    EXPECT_FALSE(window.seen.count(UM_PLAY_NEXT));
    EXPECT_LT(window.telemetry.size(), 60u);
}

TEST_F(PlaybackEngineTest, SeekJumpsToTheNextKeySample) {
    FakeWindow window;
    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_START_DECODER));
    // While the file is still loading the seek waits for the reader (with a notice);
    // afterwards it happens at once. Either way: the key sample at channel-0 count 31, which
    // is frame 30 (frames count from 0).
    window.engine->SeekSlider(20);
    ASSERT_TRUE(window.WaitFor(UM_PLAY_NEXT));
    EXPECT_FALSE(window.host.notice);
    // Frames 20..29 are never played (the seek may land before the first frame); the
    // position reported is the frame shown, from the key frame on.
    const auto& t = window.telemetry;
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](intptr_t f) { return f >= 20 && f <= 29; }), 0)
        << testing::PrintToString(t);
    EXPECT_NE(std::find(t.begin(), t.end(), 30), t.end());
    EXPECT_LT(window.telemetry.size(), 60u);
}

// A slider seek made while the recording still loads waits for its reader, with a notice
// up. Another recording asked for meanwhile takes neither the seek nor the notice with it:
// the notice closes at once and the new recording plays from its start.
TEST_F(PlaybackEngineTest, ASeekWaitingForTheReaderStaysWithItsRecording) {
    FakeWindow window;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;     // the first reader waits at its tenth sample
    bool release = false;  // until the test lets it go
    window.engine->setReaderHook([&](int64_t samplesBefore) {
        std::unique_lock guard(lock);
        if (samplesBefore == 10 && !release) {
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        }
    });
    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.SpinUntil([&] {
        std::lock_guard guard(lock);
        return held;
    }));
    window.engine->SeekSlider(20);    // to the key sample of frame 30
    EXPECT_TRUE(window.host.notice);  // waiting for the reader
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    window.PlayPcRow(1);
    EXPECT_FALSE(window.host.notice);
    const size_t ends = window.seen.count(UM_PLAY_NEXT);
    window.telemetry.clear();
    ASSERT_TRUE(window.SpinUntil([&] { return window.seen.count(UM_PLAY_NEXT) > ends; }));
    // Frames 20..29 are played: no jump to the key sample of frame 30 (dropped frames are
    // reported too, so only a jump leaves frames out).
    const auto& t = window.telemetry;
    EXPECT_GE(std::count_if(t.begin(), t.end(), [](intptr_t f) { return f >= 20 && f < 30; }), 5)
        << testing::PrintToString(t);
}

// Seeks, skips and a stop while the channel workers decode, back to back (under
// ThreadSanitizer this checks the hand-over between the decoder thread and its workers):
// playing goes on after each, the panes never show pictures of different moments, and the
// stop ends every thread.
TEST_F(PlaybackEngineTest, SeeksAndStopWithTheWorkersBusy) {
    const std::string file = m_dir->file("20261130_120500_I.CDR");
    ASSERT_EQ(std::system((Cardgen() + " --file " + file +
                           " --channels 4 --seconds 3 --size 320x180 > /dev/null")
                              .c_str()),
              0);
    FakeWindow window;
    std::mutex lock;
    int64_t presentations = 0;
    int64_t mixed = 0;  // presentations whose panes show different frames
    window.engine->setFrameReportHook([&](const FrameReport& report) {
        if (!report.presented) {
            return;
        }
        std::lock_guard guard(lock);
        ++presentations;
        for (int pane = 0; pane < kPaneCount; ++pane) {
            if (report.shownFrames[pane] >= 0 && report.shownFrames[pane] != report.frame) {
                ++mixed;
                break;
            }
        }
    });
    window.host.rows[1] = file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_READER_NOTE));
    ASSERT_TRUE(window.WaitFor(UM_TELEMETRY));
    const int positions[] = {40, 10, 75, 0, 60, 30, 85, 20};
    for (int round = 0; round < 16; ++round) {
        if (round % 2 == 0) {
            window.engine->SeekSlider(positions[round / 2]);
        } else {
            window.engine->Skip(round % 4 == 1 ? PlaybackCommand::Forward5
                                               : PlaybackCommand::Back5);
        }
        window.Spin(20 * (round % 4));
    }
    // Timer 1007 resumes: pictures come again in the panes.
    const int before = window.sink.count(kChannelPane[0]) + window.sink.count(kChannelPane[3]);
    EXPECT_TRUE(window.SpinUntil([&] {
        return window.sink.count(kChannelPane[0]) + window.sink.count(kChannelPane[3]) > before;
    }));
    window.engine->Stop();
    EXPECT_TRUE(window.SpinUntil([&] {
        return !window.engine->readerExists() && !window.engine->decoderExists() &&
               !window.engine->audioExists();
    }));
    std::lock_guard guard(lock);
    EXPECT_GT(presentations, 0);
    EXPECT_EQ(mixed, 0);
}

TEST_F(PlaybackEngineTest, SkipPausedStaysOnTheFrameSkipPlayingResumesAfterTheHoldTimer) {
    FakeWindow window;
    // Prev and Next while nothing plays do nothing.
    window.engine->Previous();
    window.engine->Next();
    window.Spin(50);
    EXPECT_FALSE(window.seen.count(UM_PLAY_PREV) || window.seen.count(UM_PLAY_NEXT));

    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_TELEMETRY));
    window.engine->PlayPause();  // pause
    EXPECT_TRUE(window.engine->state().m_paused);
    EXPECT_TRUE(window.engine->userPaused());
    EXPECT_FALSE(window.host.playingFace);
    // Paused, a skip lands on the exact frame and stays paused.
    window.engine->Skip(PlaybackCommand::Forward5);
    EXPECT_FALSE(window.host.playingFace);
    EXPECT_TRUE(window.SpinUntil([&] { return window.seen.count(UM_STEP_SHOWN) > 0; }));
    window.Spin(300);  // longer than the hold timer of a skip while playing
    EXPECT_TRUE(window.engine->state().m_paused);
    EXPECT_FALSE(window.host.playingFace);
    // Playing, a skip holds the decoder until timer 1007 (100 ms) resumes it.
    window.engine->PlayPause();
    EXPECT_TRUE(window.host.playingFace);
    EXPECT_FALSE(window.engine->state().m_paused);
    window.engine->Skip(PlaybackCommand::Forward5);
    EXPECT_TRUE(window.host.playingFace);
    EXPECT_TRUE(window.engine->state().m_paused);
    window.Spin(300);
    EXPECT_FALSE(window.engine->state().m_paused);
    window.engine->Stop();
}

// The frame a step or paused seek showed last (UM_STEP_SHOWN); -1 before any.
// The two channels' panes of the tests that compare pictures with the ffmpeg CLI's.
constexpr PictureSize kHashedPane[2] = {{160, 90}, {133, 77}};

// A two-channel 320x180 25 fps recording of `seconds` at `file` (key frames every 25
// frames), and the ffmpeg CLI's framemd5 of each channel's pictures at its pane's size.
void WriteTwoChannelRecording(const std::string& file, int seconds, int seed,
                              std::vector<std::string> (&md5)[2]) {
    ASSERT_EQ(std::system((Cardgen() + " --file " + file + " --channels 2 --fps 25 --seconds " +
                           std::to_string(seconds) + " --size 320x180 --seed " +
                           std::to_string(seed) + " > /dev/null")
                              .c_str()),
              0);
    const std::string repaired = test::RepairedCopy(file);
    for (int c = 0; c < 2; ++c) {
        md5[c] = test::FfmpegFrameMd5(repaired, c, kHashedPane[c]);
        ASSERT_EQ(md5[c].size(), static_cast<size_t>(25 * seconds));
    }
}

// The sink keeps the hash of every picture the two channels' panes are shown.
void HashPanes(FakeWindow& window) {
    std::lock_guard lock(window.sink.mutex);
    window.sink.sizes[kChannelPane[0]] = kHashedPane[0];
    window.sink.sizes[kChannelPane[1]] = kHashedPane[1];
    window.sink.hashing = true;
}

int LastStepShown(const FakeWindow& window) {
    const auto range = window.seen.equal_range(IdNumber(UM_STEP_SHOWN));
    return range.first == range.second ? -1 : static_cast<int>(std::prev(range.second)->second);
}

// Frame steps and exact paused seeks on a recording with a key frame every 25 frames:
// forward and back across key frames 25 and 50, the slider and the skips while paused.
// Every picture the panes show is the ffmpeg CLI's picture of that frame number on both
// channels; the slider and the telemetry report follow; playing resumes with the frame
// after the one stepped to (decoded from the key sample before it, shown from there).
TEST_F(PlaybackEngineTest, FrameStepsAndPausedSeeksShowFfmpegsPictures) {
    constexpr int kFrames = 75;
    const std::string file = m_dir->file("20261130_121000_I.CDR");
    std::vector<std::string> md5[2];
    ASSERT_NO_FATAL_FAILURE(WriteTwoChannelRecording(file, 3, 11, md5));
    ASSERT_EQ(md5[0].size(), static_cast<size_t>(kFrames));

    FakeWindow window;
    HashPanes(window);
    window.host.rows[1] = file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_READER_NOTE));
    ASSERT_TRUE(window.WaitFor(UM_TELEMETRY));

    // Runs `command` and waits for the frame it shows; checks the panes, the slider and the
    // telemetry report at `frame` (-1: whatever frame the step shows).
    auto shows = [&](const char* what, const std::function<void()>& command, int frame) {
        const size_t before = window.seen.count(UM_STEP_SHOWN);
        command();
        EXPECT_TRUE(window.engine->userPaused()) << what;
        EXPECT_FALSE(window.host.playingFace) << what;
        EXPECT_TRUE(window.SpinUntil([&] { return window.seen.count(UM_STEP_SHOWN) > before; }))
            << what;
        const int shown = LastStepShown(window);
        if (frame >= 0) {
            EXPECT_EQ(shown, frame) << what;
        }
        ASSERT_GE(shown, 0) << what;
        ASSERT_LT(shown, kFrames) << what;
        EXPECT_TRUE(window.SpinUntil([&] {
            return !window.telemetry.empty() && window.telemetry.back() == shown;
        })) << what;
        EXPECT_EQ(window.host.seekPosition, shown) << what;
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(window.sink.lastHash(kChannelPane[c]), md5[c][shown])
                << what << ": frame " << shown << " channel " << c;
        }
    };
    PlaybackEngine& engine = *window.engine;
    shows(
        "step while playing", [&] { engine.StepForward(); }, -1);
    shows(
        "paused seek", [&] { engine.SeekSlider(23); }, 23);
    for (int frame : {24, 25, 26}) {
        shows(
            "forward", [&] { engine.StepForward(); }, frame);
    }
    for (int frame : {25, 24, 23, 22, 21}) {
        shows(
            "back", [&] { engine.StepBack(); }, frame);
    }
    shows(
        "paused skip back", [&] { engine.Skip(PlaybackCommand::Back5); }, 0);
    shows(
        "paused skip past the end", [&] { engine.Skip(PlaybackCommand::Forward5); }, kFrames - 1);
    shows(
        "paused seek", [&] { engine.SeekSlider(50); }, 50);
    shows(
        "back across key frame 50", [&] { engine.StepBack(); }, 49);
    shows(
        "back", [&] { engine.StepBack(); }, 48);

    // Resume: frames 25..48 are decoded and not shown, playing shows 49 first.
    size_t hashesBefore = 0;
    {
        std::lock_guard lock(window.sink.mutex);
        hashesBefore = window.sink.hashes.size();
    }
    const size_t telemetryBefore = window.telemetry.size();
    engine.PlayPause();
    EXPECT_TRUE(window.host.playingFace);
    ASSERT_TRUE(window.SpinUntil([&] {
        std::lock_guard lock(window.sink.mutex);
        return window.sink.hashes.size() >= hashesBefore + 2 &&
               window.telemetry.size() > telemetryBefore;
    }));
    EXPECT_EQ(window.telemetry[telemetryBefore], 49);
    {
        std::lock_guard lock(window.sink.mutex);
        for (size_t i = hashesBefore; i < hashesBefore + 2; ++i) {
            const auto& [pane, hash] = window.sink.hashes[i];
            const int channel = pane == kChannelPane[0] ? 0 : 1;
            EXPECT_EQ(hash, md5[channel][49]) << "first picture after the resume, pane " << pane;
        }
    }
    engine.Stop();
}

// Paused while playing, from the start or after a seek: the slider (and with it the export's
// In and Out marks, the elapsed time, speed and G-sensor values) stands at the frame whose
// pictures the panes show, the ffmpeg CLI's pictures of that frame number, not at the
// frame-sets decoded ahead of them.
TEST_F(PlaybackEngineTest, PausedTheSliderStandsAtTheFrameOnScreen) {
    constexpr int kFrames = 150;
    const std::string file = m_dir->file("20261130_122000_I.CDR");
    std::vector<std::string> md5[2];
    ASSERT_NO_FATAL_FAILURE(WriteTwoChannelRecording(file, 6, 12, md5));
    ASSERT_EQ(md5[0].size(), static_cast<size_t>(kFrames));
    struct Case {
        const char* what;
        int seekTo;  // a seek while playing first (-1: none)
    };
    for (const Case& c : {Case{"paused while playing", -1}, Case{"paused after a seek", 75}}) {
        SCOPED_TRACE(c.what);
        FakeWindow window;
        HashPanes(window);
        window.host.rows[1] = file;
        window.PlayPcRow(1);
        ASSERT_TRUE(window.WaitFor(UM_READER_NOTE));
        PlaybackEngine& engine = *window.engine;
        int from = 0;
        if (c.seekTo >= 0) {
            engine.SeekSlider(c.seekTo);
            from = c.seekTo;
        }
        // Well into playing: the decoders are a few frame-sets ahead of the picture shown.
        ASSERT_TRUE(window.SpinUntil(
            [&] { return !window.telemetry.empty() && window.telemetry.back() >= from + 20; }));
        engine.PlayPause();
        ASSERT_TRUE(engine.userPaused());
        window.Spin(400);  // a picture on its way is shown, then nothing moves
        ASSERT_FALSE(window.telemetry.empty());
        const int position = static_cast<int>(window.telemetry.back());
        ASSERT_LT(position, kFrames);
        EXPECT_EQ(window.host.seekPosition, position);
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(window.sink.lastHash(kChannelPane[channel]), md5[channel][position])
                << "the slider at frame " << position << ", channel " << channel;
        }
        engine.Stop();
    }
}

// Stop and a new recording while a step, a paused seek or the cache filling behind it run
// on the decoder thread, also while the reader still loads (under ThreadSanitizer this
// checks the hand-over of requests and the stepper's end with its thread).
TEST_F(PlaybackEngineTest, StopAndNewRecordingWithStepsInFlight) {
    const std::string file = m_dir->file("20261130_121500_I.CDR");
    ASSERT_EQ(std::system((Cardgen() + " --file " + file +
                           " --channels 4 --seconds 3 --size 320x180 > /dev/null")
                              .c_str()),
              0);
    FakeWindow window;
    window.host.rows[1] = file;
    auto workersGone = [&] {
        return !window.engine->readerExists() && !window.engine->decoderExists() &&
               !window.engine->audioExists();
    };
    for (int round = 0; round < 3; ++round) {
        const size_t starts = window.seen.count(UM_START_DECODER);
        const size_t steps = window.seen.count(UM_STEP_SHOWN);
        window.PlayPcRow(1);
        ASSERT_TRUE(window.SpinUntil([&] {
            return window.seen.count(UM_START_DECODER) > starts && window.engine->decoderExists();
        }));
        const size_t telemetry = window.telemetry.size();
        ASSERT_TRUE(window.SpinUntil([&] { return window.telemetry.size() > telemetry; }));
        window.engine->StepForward();
        window.engine->StepBack();
        window.engine->SeekSlider(40 + round);
        window.engine->StepBack();
        ASSERT_TRUE(window.SpinUntil([&] { return window.seen.count(UM_STEP_SHOWN) > steps; }))
            << "round " << round;
        // The cache fills behind the position now, or the requests are still served.
        if (round == 0) {
            window.engine->Stop();
            EXPECT_TRUE(window.SpinUntil(workersGone));
        } else if (round == 1) {
            window.engine->StepBack();  // the next round's play request ends this one
        }
    }
    // Teardown with the last round's filling in flight.
}

TEST_F(PlaybackEngineTest, ExerciseModesFollowTheirTimers) {
    FakeWindow window;
    int draws = 0;
    window.engine->setRandom([&] { return draws++ * 7; });
    window.engine->ResetForNewItem(ActiveList::Pc, 1);  // playing, so speed commands act
    window.engine->TestMode(2);                         // speed exercise on
    ASSERT_TRUE(window.WaitFor(UM_PLAY_ITEM, 2000));
    EXPECT_EQ(window.seen.find(UM_PLAY_ITEM)->second, 0);  // row 0 of the card list
    EXPECT_TRUE(window.timers().IsActive(EngineTimer::ExerciseSpeed));
    std::vector<int> exponents;
    for (int i = 0; i < 6; ++i) {
        window.engine->HandleTimer(EngineTimer::ExerciseSpeed);
        exponents.push_back(window.engine->state().m_speedExponent);
    }
    EXPECT_EQ(exponents, (std::vector<int>{1, 0, -1, 0, 1, 0}));
    EXPECT_TRUE(window.timers().IsActive(EngineTimer::ExerciseSpeed));  // set again
    window.engine->TestMode(2);  // off: its timers are killed
    EXPECT_FALSE(window.timers().IsActive(EngineTimer::ExerciseSpeed));
    window.engine->TestMode(4);  // Alt+F4: nothing
    window.engine->TestMode(9);
    EXPECT_FALSE(window.timers().IsActive(EngineTimer::ExerciseAll));
    window.engine->TestMode(1);  // all exercises
    EXPECT_TRUE(window.timers().IsActive(EngineTimer::ExerciseAll));
    EXPECT_TRUE(window.timers().IsActive(EngineTimer::ExerciseSpeed));
    EXPECT_TRUE(window.timers().IsActive(EngineTimer::ExerciseSeek));
    window.engine->TestMode(1);
    EXPECT_FALSE(window.timers().IsActive(EngineTimer::ExerciseSeek));
}

TEST_F(PlaybackEngineTest, SpeedLabelAndResyncTarget) {
    FakeWindow window;
    window.host.rows[1] = m_file;
    window.PlayPcRow(1);
    ASSERT_TRUE(window.WaitFor(UM_START_DECODER));
    const char* slower[] = {"0.5x", "0.2x", "0.1x", "0.1x", "0.1x", "0.1x"};
    for (const char* label : slower) {
        window.engine->Slower();
        EXPECT_EQ(window.host.speedLabel, label);
    }
    EXPECT_EQ(window.engine->state().m_speedExponent, -3);
    EXPECT_TRUE(window.engine->audio().resyncPending());
    const char* faster[] = {"0.2x", "0.5x", "1.0x", "2.0x", "4.0x", "4.0x"};
    for (const char* label : faster) {
        window.engine->Faster();
        EXPECT_EQ(window.host.speedLabel, label);
    }
    EXPECT_EQ(window.engine->state().m_speedExponent, 2);
    // Back at 1.0x the sound resumes with the chunk of the frame the video resumes at: the
    // first chunk stamped at or after the frame counter, or, beyond the chunks loaded, where
    // it will lie at their spacing (8192 bytes of 44,100 Hz sound: 2.786 frames at 30).
    ASSERT_TRUE(window.WaitFor(UM_READER_NOTE));
    std::vector<int32_t> stamps;
    {
        std::lock_guard lock(window.engine->storeLock());
        for (const SoundChunkStore& chunk : window.engine->store().pcm) {
            stamps.push_back(chunk.frame);
        }
    }
    ASSERT_GT(stamps.size(), 10u);
    const int count = static_cast<int>(stamps.size());
    const double chunkFrames = 8192.0 / 88200 * 30;
    struct Case {
        int32_t frames;
        int target;
    };
    const auto firstAtOrAfter = [&](int32_t frames) {
        return static_cast<int>(std::lower_bound(stamps.begin(), stamps.end(), frames) -
                                stamps.begin());
    };
    const Case cases[] = {
        {0, 0},
        {stamps[5], firstAtOrAfter(stamps[5])},
        {stamps[5] + 1, firstAtOrAfter(stamps[5] + 1)},
        {900, count + static_cast<int>(std::ceil((900 - stamps.back()) / chunkFrames))},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(window.engine->storeLock());
            window.engine->store().m_frameCounter = c.frames;
        }
        window.engine->Slower();
        EXPECT_TRUE(window.engine->audio().resyncPending());
        window.engine->Slower();
        EXPECT_EQ(window.host.speedLabel, "1.0x");
        EXPECT_EQ(window.engine->audio().resyncTarget(), c.target) << c.frames;
        window.engine->Faster();
        window.engine->Faster();
        EXPECT_EQ(window.engine->state().m_speedExponent, 2);
    }
    window.engine->Stop();
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_FATAL);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
