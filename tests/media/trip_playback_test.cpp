// A trip's recordings played as one through the real engine: a cardgen card of five 10 s
// driving recordings, the next recording of the trip read on the side while one plays, the
// decoder and sound going straight on into it; a seek into another recording of the trip
// going on there the same way. What the device plays goes to SDL's disk driver, so the
// sound's continuity is checked on the bytes played.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/playback_engine.h"
#include "media/seek.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/engine_window.h"
#include "tests/support/trip_list_host.h"

namespace kestro {
namespace {

using Bytes = std::vector<uint8_t>;
using enum EngineMessage;

constexpr int kFiles = 5;
constexpr int kSeconds = 10;

bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

// The recording at `path` stored whole, as the engine reads it.
void ReadWhole(const std::string& path, RecordingStore& store) {
    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(path, channels) != 1) {
        return;
    }
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    ForEachSample(reader, buffer, [&](const Sample& sample) {
        store.Append(sample, 1 << 30);
        return true;
    });
}

// The sound chunks the store keeps of the recording at `path`.
std::vector<Bytes> StoredChunks(const std::string& path) {
    RecordingStore store;
    ReadWhole(path, store);
    std::vector<Bytes> chunks;
    for (const SoundChunkStore& chunk : store.pcm) {
        const uint8_t* bytes = store.ChunkBytes(chunk);
        chunks.emplace_back(bytes, bytes + chunk.size);
    }
    return chunks;
}

// Where a seek to channel-0 frame `frame` of the recording at `path` lands, as the store of
// the whole recording places it: the frame of the key sample played first, and the frame
// count the telemetry goes on from.
struct SeekLanding {
    int keyFrame = -1;  // the frame of the key sample the seek lands on
};
SeekLanding LandingOf(const std::string& path, int frame) {
    RecordingStore store;
    ReadWhole(path, store);
    if (store.video.empty()) {
        return {};
    }
    VideoPosition video;
    SeekToFrame(store, video, frame);
    return {store.video[video.readIndex].frame};
}

// The card list of a trip of recordings (TripListHost), noting what the engine tells it.
class TripHost : public test::TripListHost {
  public:
    void RecordingOpened(const PlayItem& item, const ChannelInfo&) override {
        stored.push_back(item.entryIndex);
    }
    void SetTitleLabel(const std::string& text) override { title = text; }
    void SetSeekRange(int maximum) override { seekRange = maximum; }
    void SetSeekPosition(int position) override { seekPosition = position; }
    void FollowNextRecording(int row, int entry) override {
        followed.push_back(row);
        EXPECT_EQ(row, entry + 1);
    }

    std::vector<int> stored;    // entries whose channels were kept (one per recording opened)
    std::vector<int> followed;  // rows marked without a play request
    std::string title;
    int seekRange = -1;
    int seekPosition = -1;
};

struct NoSink : PictureSink {
    PictureSize PaneTextureSize(int) override { return {64, 36}; }
    void PresentPicture(int, const YuvPicture&) override {}
};

// The window: routes the engine's messages and timers, counts the messages, and hands a
// play request (UM_PLAY_ITEM: row, entry) to `playItem`, as the card list does.
struct Window : test::EngineWindow {
    PlaybackEngine* engine = nullptr;
    std::function<void(int entry)> playItem;
    std::multimap<int, intptr_t> seen;  // number, wParam
    std::vector<intptr_t> telemetry;    // frames reported with the current recording's tag
    // Every frame reported, whatever its tag: the last pictures of a recording are shown
    // (and reported with its tag) after the next one took the store's place.
    std::vector<intptr_t> allTelemetry;
    std::vector<intptr_t> telemetryTags;
    size_t count(EngineMessage number) const { return seen.count(IdNumber(number)); }

  protected:
    bool Intercept(const WindowMessage& m) override {
        seen.emplace(m.number, m.wParam);
        if (m.number == IdNumber(UM_TELEMETRY) && m.lParam == engine->recordingTag()) {
            telemetry.push_back(m.wParam);
        }
        if (m.number == IdNumber(UM_TELEMETRY)) {
            allTelemetry.push_back(m.wParam);
            telemetryTags.push_back(m.lParam);
        }
        if (m.number == IdNumber(UM_PLAY_ITEM) && playItem) {
            playItem(static_cast<int>(m.lParam));
            return true;
        }
        return false;
    }
};

class TripPlayback : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        m_dir = new test::TempDir;
        m_paths.clear();
        const std::string card = m_dir->file("card");
        const std::string command =
            std::string(KESTRO_BIN_DIR) + "/cardgen " + card +
            " --event 0 --drive 5 --park 0 --seconds 10 --channels 2 --size 160x96 > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const auto& file : std::filesystem::directory_iterator(card + "/DRIVE")) {
            if (file.path().extension() == ".CDR") {
                m_paths.push_back(file.path().string());
            }
        }
        std::sort(m_paths.begin(), m_paths.end());
        ASSERT_EQ(m_paths.size(), static_cast<size_t>(kFiles));
        // The second recording again, with one video channel.
        m_otherLayout = m_dir->file("20261130_120010_I.CDR");
        const std::string other = std::string(KESTRO_BIN_DIR) + "/cardgen --file " + m_otherLayout +
                                  " --seconds 10 --channels 1 --size 160x96 > /dev/null";
        ASSERT_EQ(std::system(other.c_str()), 0);
    }
    static void TearDownTestSuite() { delete m_dir; }

    void SetUp() override {
        for (int pane = 0; pane < kPaneCount; ++pane) {
            m_state.setPaneRect(pane, {0, 0, 64, 36});
        }
        m_window.engine = &engine;
        m_window.Attach(&engine);
        m_window.playItem = [this](int entry) { Play(entry); };
        m_host.engine = &engine;
        for (const std::string& path : m_paths) {
            m_host.Add(path);
        }
        engine.setFrameReportHook([this](const FrameReport& report) {
            std::lock_guard lock(m_reportLock);
            m_reports.push_back(report);
        });
    }
    void TearDown() override { engine.Teardown(); }

    // The play request of entry `entry`'s row, as the card list makes it.
    void Play(int entry) {
        engine.ResetForNewItem(ActiveList::Card, entry + 1);
        engine.SetCurrentEntry(entry);
        engine.StartItemTimers();
    }
    std::vector<FrameReport> Reports() {
        std::lock_guard lock(m_reportLock);
        return m_reports;
    }
    int FramesOf(int entry) const { return m_host.entries[entry].frameCount; }
    // Plays entry `start` until its store is complete (and the next one, when it can follow,
    // read on the side).
    void PlayStored(int start, bool nextFollows = true) {
        Play(start);
        ASSERT_TRUE(SpinUntil(
            [&] {
                return engine.decoderExists() && !engine.readerExists() &&
                       (!nextFollows || engine.preparedEntry() == start + 1);
            },
            60000));
    }
    // Seeks into `entry` at `frame` as the window does: without a stop where the engine can,
    // else by a play request.
    bool SeekInto(int entry, int frame) {
        if (engine.SeekIntoRecording(entry + 1, entry, frame)) {
            return true;
        }
        engine.PlayEntryFrom(entry + 1, entry, frame);
        return false;
    }
    // Reports from `from` on whose frames are `first` and on; how many of them in a row.
    size_t RunFrom(size_t from, int64_t first, size_t& at) {
        const std::vector<FrameReport> reports = Reports();
        at = from;
        while (at < reports.size() && reports[at].frame != first) {
            ++at;
        }
        size_t run = 0;
        while (at + run < reports.size() && reports[at + run].frame == first + int64_t(run)) {
            ++run;
        }
        return run;
    }

    static test::TempDir* m_dir;
    static std::vector<std::string> m_paths;
    static std::string m_otherLayout;
    TripHost m_host;
    NoSink m_sink;
    Window m_window;
    EngineState m_state;
    std::mutex m_reportLock;
    std::vector<FrameReport> m_reports;  // guarded by m_reportLock

  public:
    PlaybackEngine engine{&m_window, m_window.timers(), m_host, m_state, m_sink};
};
test::TempDir* TripPlayback::m_dir = nullptr;
std::vector<std::string> TripPlayback::m_paths;
std::string TripPlayback::m_otherLayout;

// The five recordings play as one: every channel-0 frame of each reported once and in
// order (shown, or dropped as late on a loaded machine), the window following each
// recording without a new play request, and the device playing the five recordings' sound
// back to back.
TEST_F(TripPlayback, PlaysTheTripsRecordingsWithoutAGap) {
    const char* out = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(engine.OpenAudioOutput(false, ""), 44100);
    Play(0);
    ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_PLAY_NEXT) > 0; }, 200000));

    // One reader start, one decoder start, one sound start: nothing was restarted.
    EXPECT_EQ(m_window.count(UM_START_READER), 1u);
    EXPECT_EQ(m_window.count(UM_START_DECODER), 1u);
    EXPECT_EQ(m_window.count(UM_AUDIO_START), 1u);
    EXPECT_EQ(m_window.count(UM_NEXT_RECORDING), static_cast<size_t>(kFiles - 1));
    EXPECT_EQ(m_host.followed, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(m_host.stored, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(engine.currentEntry(), kFiles - 1);
    EXPECT_EQ(m_host.title, std::string("  ") + m_host.entries.back().name);
    EXPECT_EQ(m_host.seekRange, 30 * kSeconds);
    EXPECT_EQ(engine.counters().recordings, kFiles - 1);
    EXPECT_EQ(engine.preparedEntry(), -1);

    // Frames count on across the recordings: each once, in order.
    int total = 0;
    std::vector<intptr_t> expectedTelemetry;
    for (int entry = 0; entry < kFiles; ++entry) {
        ASSERT_GT(FramesOf(entry), 0);
        total += FramesOf(entry);
        for (int frame = 0; frame < FramesOf(entry); ++frame) {
            expectedTelemetry.push_back(frame);
        }
    }
    const std::vector<FrameReport> reports = Reports();
    ASSERT_EQ(reports.size(), static_cast<size_t>(total));
    int presented = 0;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(reports[i].frame, i);
        presented += reports[i].presented ? 1 : 0;
    }
    EXPECT_GT(presented, total / 2);
    // The window hears of every frame once, in order, with its recording's tag.
    EXPECT_EQ(m_window.allTelemetry, expectedTelemetry);
    EXPECT_TRUE(std::is_sorted(m_window.telemetryTags.begin(), m_window.telemetryTags.end()));
    ASSERT_EQ(m_window.telemetryTags.size(), expectedTelemetry.size());
    for (size_t i = 1; i < expectedTelemetry.size(); ++i) {
        EXPECT_EQ(m_window.telemetryTags[i] != m_window.telemetryTags[i - 1],
                  expectedTelemetry[i] == 0)
            << "report " << i;
    }
    EXPECT_EQ(engine.counters().frames, total);

    // The sound: every recording's chunks in order, no silence where one recording ends and
    // the next begins (the auto-next would leave 600 ms and more), only the last chunks of
    // the last recording may be missing (the video ended first).
    std::vector<Bytes> chunks;
    std::vector<size_t> firstOfFile;
    for (const std::string& path : m_paths) {
        firstOfFile.push_back(chunks.size());
        std::vector<Bytes> own = StoredChunks(path);
        ASSERT_GT(own.size(), 50u);
        chunks.insert(chunks.end(), own.begin(), own.end());
    }
    // The recordings sound alike (the same tone from the same phase), so a recording left
    // out would show as chunks missing at the end.
    engine.Teardown();  // closes the device: the file is complete
    const Bytes played = test::ReadFileBytes(out);
    size_t position = 0;
    size_t found = 0;
    for (const Bytes& chunk : chunks) {
        const auto it =
            std::search(played.begin() + position, played.end(), chunk.begin(), chunk.end());
        if (it == played.end()) {
            break;
        }
        const auto at = static_cast<size_t>(it - played.begin());
        const bool boundary =
            std::find(firstOfFile.begin() + 1, firstOfFile.end(), found) != firstOfFile.end();
        if (found > 0) {
            EXPECT_TRUE(
                std::all_of(played.begin() + position, it, [](uint8_t b) { return b == 0; }))
                << "non-silent bytes before chunk " << found;
        }
        if (boundary) {
            EXPECT_LE(at - position, kAudioChunkBytes) << "silence before chunk " << found;
        }
        position = at + chunk.size();
        ++found;
    }
    EXPECT_GE(found + 4, chunks.size()) << "chunks played in order: " << found;
    EXPECT_GT(found, firstOfFile.back()) << "the last recording's sound was played";
}

// Outside a trip, or when the trip's next recording is laid out otherwise (one video
// channel instead of two), the recording ends as before and the list's next row is asked
// for.
TEST_F(TripPlayback, OutsideATripOrAnotherLayoutEachRecordingEndsOnItsOwn) {
    struct Case {
        const char* what;
        bool trip;
        bool otherLayout;
    };
    for (const Case& c : {Case{"files view", false, false}, Case{"one channel next", true, true}}) {
        SCOPED_TRACE(c.what);
        TripHost& host = m_host;
        host.trip = c.trip;
        if (c.otherLayout) {
            RecordingEntry& next = host.entries[1];
            ProbeRecordingDuration(m_otherLayout, next.durationSec, next.frameCount);
            host.paths.byName[next.name] = m_otherLayout;
        }
        m_window.seen.clear();
        {
            std::lock_guard lock(m_reportLock);
            m_reports.clear();
        }
        Play(0);
        ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_PLAY_NEXT) > 0; }, 60000));
        EXPECT_EQ(m_window.count(UM_NEXT_RECORDING), 0u);
        EXPECT_EQ(engine.counters().recordings, 0);
        EXPECT_EQ(Reports().size(), static_cast<size_t>(FramesOf(0)));
        EXPECT_EQ(engine.preparedEntry(), -1);
        EXPECT_EQ(engine.currentEntry(), 0);
    }
}

TEST_F(TripPlayback, StopNewRequestAndSeekWhileTheNextIsPrepared) {
    // A seek in the recording playing keeps the next one prepared; playing goes on into it.
    Play(0);
    ASSERT_TRUE(SpinUntil([&] { return engine.preparedEntry() == 1; }, 60000));
    engine.SeekSlider(FramesOf(0) - 40);
    ASSERT_TRUE(SpinUntil([&] { return engine.currentEntry() == 1; }, 60000));
    EXPECT_EQ(m_window.count(UM_START_DECODER), 1u);
    ASSERT_TRUE(SpinUntil([&] { return engine.preparedEntry() == 2; }, 60000));

    // A new play request drops what was prepared and starts afresh.
    Play(3);
    EXPECT_EQ(engine.preparedEntry(), -1);
    ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_START_DECODER) == 2; }, 60000));
    ASSERT_TRUE(SpinUntil([&] { return engine.preparedEntry() == 4; }, 60000));
    {
        std::lock_guard lock(engine.storeLock());
        EXPECT_GT(engine.store().video.size(), 0u);
    }

    // A stop ends everything, the side reader included.
    engine.Stop();
    EXPECT_EQ(engine.preparedEntry(), -1);
    ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists() && !engine.audioExists(); }, 10000));
    m_window.seen.clear();
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(m_window.count(UM_NEXT_RECORDING), 0u);
    EXPECT_EQ(m_window.count(UM_PLAY_NEXT), 0u);  // stopped, not played out
    EXPECT_EQ(engine.counters().recordings, 0);
}

// A seek into another recording of the trip goes on there without a stop: the same
// reader, decoder and sound threads, the window following as it does at a boundary, the
// frames counting on from the recording left and starting at the key frame the store's
// seek gives, the pictures on the sound's clock.
TEST_F(TripPlayback, SeekIntoAnotherRecordingPlaysOnWithoutAStop) {
    ASSERT_EQ(engine.OpenAudioOutput(false, ""), 44100);
    struct Case {
        const char* what;
        int start;
        int entry;
        int frame;
    };
    for (const Case& c :
         {Case{"the next one, read already", 0, 1, 200},
          Case{"a later one, read on the side", 0, 3, 150}, Case{"an earlier one", 2, 0, 61}}) {
        SCOPED_TRACE(c.what);
        m_window.seen.clear();
        m_host.followed.clear();
        PlayStored(c.start);
        const size_t before = Reports().size();
        m_window.telemetry.clear();
        ASSERT_TRUE(engine.SeekIntoRecording(c.entry + 1, c.entry, c.frame));
        ASSERT_TRUE(SpinUntil([&] { return engine.currentEntry() == c.entry; }, 30000));
        // The slider starts where the seek went.
        EXPECT_TRUE(SpinUntil([&] { return m_host.seekPosition == c.frame; }, 10000))
            << m_host.seekPosition;

        const SeekLanding landing = LandingOf(m_paths[c.entry], c.frame);
        ASSERT_GE(landing.keyFrame, c.frame - 1);
        const int64_t first = FramesOf(c.start) + landing.keyFrame;
        size_t at = 0;
        ASSERT_TRUE(SpinUntil([&] { return RunFrom(before, first, at) >= 45; }, 30000))
            << "frames from " << first << " in a row: " << RunFrom(before, first, at);
        const std::vector<FrameReport> reports = Reports();
        int presented = 0;
        bool onSound = false;
        for (size_t i = at; i < at + 45; ++i) {
            presented += reports[i].presented ? 1 : 0;
            onSound = onSound || (reports[i].presented && reports[i].soundClock);
        }
        EXPECT_GT(presented, 30);
        EXPECT_TRUE(onSound);
        // Nothing of the recording left after the seek but what was on its way.
        for (size_t i = before; i < at; ++i) {
            EXPECT_LT(reports[i].frame, FramesOf(c.start));
        }
        // The telemetry goes on from the frame the seek landed on.
        EXPECT_NE(std::find(m_window.telemetry.begin(), m_window.telemetry.end(), landing.keyFrame),
                  m_window.telemetry.end());

        EXPECT_EQ(m_window.count(UM_START_READER), 1u);
        EXPECT_EQ(m_window.count(UM_START_DECODER), 1u);
        EXPECT_EQ(m_window.count(UM_AUDIO_START), 1u);
        EXPECT_EQ(m_window.count(UM_SEEK_INTO_FAILED), 0u);
        EXPECT_EQ(m_host.followed.front(), c.entry + 1);
        EXPECT_EQ(m_host.title, std::string("  ") + m_host.entries[c.entry].name);
        engine.Stop();
        ASSERT_TRUE(
            SpinUntil([&] { return !engine.decoderExists() && !engine.audioExists(); }, 10000));
    }
}

// A seek into a recording's start takes it as soon as its first key sample is stored; its
// side reader reads the rest into the store (which ends up holding the whole recording),
// and playing goes on from there and, after it, into the trip's next recording. The
// recording sought is laid out as the others but holds 20 s of noise at a high bit rate,
// so that reading it takes a while.
TEST_F(TripPlayback, ASeekTakesTheRecordingSoughtWhileItIsStillRead) {
    const std::string large = m_dir->file("20261130_120030_N.CDR");
    const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen --file " + large +
                                " --seconds 20 --channels 2 --size 160x96 --noise 40"
                                " --bitrate 8000 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    RecordingEntry& sought = m_host.entries[3];
    ProbeRecordingDuration(large, sought.durationSec, sought.frameCount);
    m_host.paths.byName[sought.name] = large;

    // A few tries: the side reader may still be done before the decoder thread looks.
    size_t before = 0;
    for (int attempt = 0; attempt < 5 && engine.counters().takenWhileRead == 0; ++attempt) {
        engine.Stop();
        ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 10000));
        PlayStored(0);
        before = Reports().size();
        ASSERT_TRUE(engine.SeekIntoRecording(4, 3, 1));
        ASSERT_TRUE(SpinUntil([&] { return engine.currentEntry() == 3; }, 30000));
    }
    ASSERT_EQ(engine.counters().takenWhileRead, 1);

    ASSERT_TRUE(
        SpinUntil([&] { return !engine.readerExists() && engine.preparedEntry() == 4; }, 30000));
    RecordingStore whole;
    ReadWhole(large, whole);
    {
        std::lock_guard lock(engine.storeLock());
        EXPECT_EQ(engine.store().video.size(), whole.video.size());
        EXPECT_EQ(engine.store().pcm.size(), whole.pcm.size());
    }
    size_t at = 0;
    const int64_t first = FramesOf(0);
    ASSERT_TRUE(SpinUntil([&] { return RunFrom(before, first, at) >= 60; }, 30000));
    engine.Stop();
}

// Where the engine cannot seek without a stop the play request does it, from the frame
// sought: the other recording laid out otherwise (known at once), or read without a sample
// (known once read).
TEST_F(TripPlayback, SeekIntoARecordingThatCannotFollowPlaysItByARequest) {
    // The fourth recording's header and nothing after it.
    const std::string empty = m_dir->file("20261130_120030_I.CDR");
    {
        Bytes bytes = test::ReadFileBytes(m_paths[3]);
        const std::string movi = "movi";
        const auto found = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
        ASSERT_NE(found, bytes.end());
        bytes.resize(static_cast<size_t>(found - bytes.begin()) + movi.size());
        FILE* file = std::fopen(empty.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    struct Case {
        const char* what;
        int entry;
        std::string path;
        bool engineTakesIt;
    };
    for (const Case& c : {Case{"laid out otherwise", 1, m_otherLayout, false},
                          Case{"no sample in it", 3, empty, true}}) {
        SCOPED_TRACE(c.what);
        m_host.paths.byName[m_host.entries[c.entry].name] = c.path;
        m_window.seen.clear();
        PlayStored(0, c.entry != 1);
        const size_t before = Reports().size();
        EXPECT_EQ(SeekInto(c.entry, 61), c.engineTakesIt);
        ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_START_DECODER) == 2; }, 30000));
        EXPECT_EQ(m_window.count(UM_SEEK_INTO_FAILED), c.engineTakesIt ? 1u : 0u);
        EXPECT_EQ(m_window.count(UM_NEXT_RECORDING), 0u);
        EXPECT_EQ(engine.currentEntry(), c.entry);
        if (c.entry == 1) {
            // Played afresh from the frame sought: the recording's own frames from there.
            const int64_t first = LandingOf(c.path, 61).keyFrame;
            size_t at = 0;
            ASSERT_TRUE(SpinUntil([&] { return RunFrom(before, first, at) >= 30; }, 30000));
        } else {
            // Nothing to play: the trip's next recording follows it.
            ASSERT_TRUE(SpinUntil([&] { return engine.currentEntry() == c.entry + 1; }, 30000));
        }
        engine.Stop();
        ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 10000));
        m_host.paths.byName[m_host.entries[c.entry].name] = m_paths[c.entry];
    }
}

// A stop ends a seek into another recording still waiting; of two seeks in a row, the
// second wins (without a stop, or by a play request when the first had already gone on).
TEST_F(TripPlayback, StopOrAnotherSeekWhileASeekIntoWaits) {
    PlayStored(0);
    ASSERT_TRUE(engine.SeekIntoRecording(4, 3, 150));
    engine.Stop();
    ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists() && !engine.audioExists(); }, 10000));
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(engine.currentEntry(), 0);  // the window never followed
    EXPECT_EQ(engine.preparedEntry(), -1);
    EXPECT_EQ(m_window.count(UM_PLAY_NEXT), 0u);
    EXPECT_EQ(m_window.count(UM_SEEK_INTO_FAILED), 0u);

    // The decoder thread ending before it took the seek (it had just played out the trip's
    // last recording): the seek is made by a play request, not the list's next row.
    m_window.seen.clear();
    PlayStored(0);
    ASSERT_TRUE(engine.SeekIntoRecording(3, 2, 61));
    engine.HandleMessage(IdNumber(UM_PLAYBACK_ENDED), 1, 0);  // as the thread posts it
    ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_START_DECODER) == 2; }, 30000));
    EXPECT_EQ(engine.currentEntry(), 2);
    EXPECT_EQ(m_window.count(UM_PLAY_NEXT), 0u);
    engine.Stop();
    ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 10000));

    struct Case {
        const char* what;
        int firstEntry;
        int firstFrame;
    };
    const int last = kFiles - 1;
    const int frame = FramesOf(last) - 45;
    for (const Case& c : {Case{"another recording", 3, 150}, Case{"the same one", last, 31}}) {
        SCOPED_TRACE(c.what);
        m_window.seen.clear();
        m_window.telemetry.clear();
        PlayStored(0);
        SeekInto(c.firstEntry, c.firstFrame);
        SeekInto(last, frame);
        ASSERT_TRUE(SpinUntil([&] { return m_window.count(UM_PLAY_NEXT) > 0; }, 30000));
        EXPECT_EQ(engine.currentEntry(), last);
        // The last recording's telemetry from the second seek's key frame, one report per
        // frame from it to the end.
        const SeekLanding landing = LandingOf(m_paths[last], frame);
        const std::vector<intptr_t>& seen = m_window.telemetry;
        const auto from = std::find(seen.begin(), seen.end(), landing.keyFrame);
        ASSERT_NE(from, seen.end());
        std::vector<intptr_t> expected;
        for (int f = landing.keyFrame; f < FramesOf(last); ++f) {
            expected.push_back(f);
        }
        EXPECT_EQ(std::vector<intptr_t>(from, seen.end()), expected);
        engine.Stop();
        ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 10000));
    }
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    // What the device plays lands in a file (before SDL's audio starts).
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string played = (std::filesystem::temp_directory_path() /
                                ("kestro-trip-audio-" + std::to_string(getpid()) + ".raw"))
                                   .string();
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_FATAL);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::remove(played.c_str());
    return result;
}
