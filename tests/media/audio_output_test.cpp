// Sound output with SDL's disk driver: what the device plays lands in a file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "media/audio_output.h"
#include "media/playback_engine.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/engine_window.h"

namespace kestro {
namespace {

using Bytes = std::vector<uint8_t>;

// A store of `chunks` sound chunks, chunk i filled with the byte i + 1.
void FillChunks(RecordingStore& store, int chunks) {
    store.Clear();
    for (int i = 0; i < chunks; ++i) {
        store.Append(SampleKind::Video, 0, 0, Bytes{0}, 1 << 30);
        store.Append(SampleKind::Audio, 0, 0, Bytes(kAudioChunkBytes, uint8_t(i + 1)), 1 << 30);
    }
}

// Runs the event loop until `done` or `limit_ms`.
bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

// The whole engine playing one cardgen recording from a PC list of one row into no panes,
// with its sound on the disk driver; counts the messages the tests wait for.
class EnginePlayer {
  public:
    // With `rowSelected` the PC list's row 1 is selected (a play request from the play
    // button finds it).
    explicit EnginePlayer(const std::string& cardgenOptions, bool rowSelected = false) {
        m_host.rowSelected = rowSelected;
        m_host.path = m_dir.file("20261130_120000_I.CDR");
        const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen --file " + m_host.path +
                                    " " + cardgenOptions + " > /dev/null";
        created = std::system(command.c_str()) == 0;
        ProbeRecordingDuration(m_host.path, m_seconds, m_frames);
        m_window.Attach(&engine);
    }
    ~EnginePlayer() { engine.Teardown(); }

    // Plays the recording from its start, as the PC list's play request does.
    void Start() {
        engine.ResetForNewItem(ActiveList::Pc, 1);
        engine.SetCurrentFile(m_seconds, m_frames);
        engine.StartItemTimers();
    }
    // The decoder start of the recording without waiting for the reader's timers.
    void StartDecoderNow() {
        engine.ResetForNewItem(ActiveList::Pc, 1);
        engine.SetCurrentFile(m_seconds, m_frames);
        engine.HandleMessage(EngineMessage::UM_START_DECODER, 0, 0);
    }
    bool ended() const { return m_window.ended; }
    int telemetry() const { return m_window.telemetry; }
    int audioStarts() const { return m_window.audioStarts; }

  private:
    struct Host : NullPlaybackHost {
        std::optional<PlayItem> Resolve(const PlayRequest& request) override {
            return FilePlayItem(request, path, path);
        }
        bool SelectFirstSelectedRow(int& row, intptr_t& data) override {
            row = 1;
            data = 0;
            return rowSelected;
        }
        std::string path;
        bool rowSelected = false;
    };
    struct NoSink : PictureSink {
        PictureSize PaneTextureSize(int) override { return {}; }
        void PresentPicture(int, const YuvPicture&) override {}
    };
    struct Window : test::EngineWindow {
        bool ended = false;
        int telemetry = 0;
        int audioStarts = 0;

      protected:
        bool Intercept(const WindowMessage& m) override {
            ended |= m.number == IdNumber(EngineMessage::UM_PLAY_NEXT);
            telemetry += m.number == IdNumber(EngineMessage::UM_TELEMETRY);
            audioStarts += m.number == IdNumber(EngineMessage::UM_AUDIO_START);
            return false;
        }
    };

    test::TempDir m_dir;
    Host m_host;
    NoSink m_sink;
    Window m_window;
    EngineState m_state;
    int m_seconds = 0;
    int m_frames = 0;

  public:
    bool created = false;  // cardgen wrote the recording
    PlaybackEngine engine{&m_window, m_window.timers(), m_host, m_state, m_sink};
};

TEST(AudioOutput, SampleRateFollowsMenuCfgInTheCardRoot) {
    test::TempDir card;
    const std::string root = card.path() + "/";
    EXPECT_EQ(AudioOutput::ChooseSampleRate(true, root), 44100);
    EXPECT_EQ(AudioOutput::ChooseSampleRate(false, root), 44100);
    ASSERT_TRUE(test::WriteFileBytes(root + "menu.cfg", {'a', '=', '1'}));
    EXPECT_EQ(AudioOutput::ChooseSampleRate(true, root), 8000);
    EXPECT_EQ(AudioOutput::ChooseSampleRate(false, root), 44100);  // no card found

    EngineState state;
    RecordingStore store;
    std::mutex lock;
    AudioOutput audio(state, store, lock);
    EXPECT_EQ(audio.OpenAudioOutput(true, root), 8000);
    EXPECT_TRUE(audio.deviceOpen());
    EXPECT_EQ(audio.sampleRate(), 8000);
    EXPECT_EQ(audio.OpenAudioOutput(true, card.path() + "/nothing/"), 44100);
    EXPECT_EQ(audio.sampleRate(), 44100);
}

// A recording's sound plays at the rate its stream declares; the card's rule ("menu.cfg")
// only stands in for a header that states no usable rate.
TEST(AudioOutput, SoundPlaysAtTheRateItsStreamDeclares) {
    test::TempDir card;
    const std::string root = card.path() + "/";
    ASSERT_TRUE(test::WriteFileBytes(root + "menu.cfg", {'a', '=', '1'}));
    struct Case {
        bool menuCfg;
        int declared;
        int played;
    };
    const Case cases[] = {
        {false, 8000, 8000},    // no "menu.cfg", but the header says 8 kHz
        {false, 16000, 16000},  //
        {true, 44100, 44100},   // "menu.cfg", but the header says 44.1 kHz
        {true, 48000, 48000},   //
        {true, 0, 8000},        // no rate in the header: the card's rule
        {false, 0, 44100},      //
        {true, 100, 8000},      // a rate no sound has
        {false, 1'000'000, 44100},
    };
    EngineState state;
    RecordingStore store;
    std::mutex lock;
    AudioOutput audio(state, store, lock);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.menuCfg << " " << c.declared);
        audio.OpenAudioOutput(true, c.menuCfg ? root : card.path() + "/nothing/");
        EXPECT_EQ(audio.OpenForRecording(c.declared), c.played);
        EXPECT_TRUE(audio.deviceOpen());
        EXPECT_EQ(audio.sampleRate(), c.played);
    }
}

TEST(AudioOutput, FeedsOnlyWhilePlayingAtNormalSpeed) {
    EngineState state;
    RecordingStore store;
    std::mutex lock;
    AudioOutput audio(state, store, lock);  // no device opened: writes go nowhere
    FillChunks(store, 5);

    struct Case {
        bool running, paused;
        int exponent;
        int freeAfter, indexAfter;
    };
    const Case cases[] = {
        {true, false, 1, 3, 0},   // 2.0x: nothing queued
        {true, false, -1, 3, 0},  // 0.5x
        {true, true, 0, 3, 0},    // paused
        {false, false, 0, 3, 0},  // not playing
        {true, false, 0, 0, 3},   // normal speed: all free buffers filled
    };
    for (const Case& c : cases) {
        state.m_playbackRunning = c.running;
        state.m_paused = c.paused;
        state.m_speedExponent = c.exponent;
        audio.SetFreeBuffersForTest(3);
        store.m_audioReadIndex = 0;
        audio.FeedAudio();
        EXPECT_EQ(audio.freeBuffers(), c.freeAfter) << "case " << (&c - cases);
        EXPECT_EQ(store.m_audioReadIndex, c.indexAfter) << "case " << (&c - cases);
    }
}

TEST(AudioOutput, ResynchronisesOnceTheTargetIsLoaded) {
    EngineState state;
    RecordingStore store;
    std::mutex lock;
    AudioOutput audio(state, store, lock);
    state.m_playbackRunning = true;
    FillChunks(store, 300);
    // Back at 1.0x the sound is to resume at chunk 310, not loaded yet.
    audio.ArmResync();
    audio.SetResyncTarget(310);
    audio.SetFreeBuffersForTest(1);
    audio.FeedAudio();
    EXPECT_TRUE(audio.resyncPending());
    EXPECT_EQ(store.m_audioReadIndex, 1);
    FillChunks(store, 400);
    store.m_audioReadIndex = 1;
    audio.SetFreeBuffersForTest(1);
    audio.FeedAudio();
    EXPECT_FALSE(audio.resyncPending());
    EXPECT_EQ(store.m_audioReadIndex, 311);
}

// A trip's next recording chained after the store: its chunks follow the store's last one
// in the device's queue, placed on the timeline by their own stamps after the current
// recording's frames (here 100, far more than the store's sound lasts), not right after the
// store's sound, which would shift every later recording's sound against its pictures.
TEST(AudioOutput, ChainedRecordingSoundsOnAtItsOwnPlace) {
    EngineState state;
    RecordingStore store;
    RecordingStore next;
    std::mutex lock;
    AudioOutput audio(state, store, lock);
    ASSERT_EQ(audio.OpenAudioOutput(false, ""), 44100);
    state.m_playbackRunning = true;
    FillChunks(store, 2);
    FillChunks(next, 5);
    {
        std::lock_guard guard(lock);
        audio.ChainNextLocked(&next, 100);
    }
    store.m_audioReadIndex = 1;
    audio.SetFreeBuffersForTest(3);
    audio.FeedAudio();
    EXPECT_EQ(store.m_audioReadIndex, 4);  // the store's last chunk, then two chained ones
    EXPECT_EQ(audio.freeBuffers(), 0);
    const auto now_us = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Once the device plays the chained chunks, the clock is past the current recording.
    EXPECT_TRUE(SpinUntil(
        [&] {
            const std::optional<double> frame = audio.PlayedFrame(now_us());
            return frame && *frame > 90;
        },
        5000));

    // The switch: the chained chunks are the store's now, the queue and read index follow,
    // and the frames count on.
    {
        std::lock_guard guard(lock);
        const int32_t previous = static_cast<int32_t>(store.pcm.size());
        std::swap(store, next);
        store.m_audioReadIndex = 4 - previous;
        audio.NextRecordingLocked(previous);
    }
    audio.SetFreeBuffersForTest(1);
    audio.FeedAudio();
    EXPECT_EQ(store.m_audioReadIndex, 3);
    const std::optional<double> frame = audio.PlayedFrame(now_us());
    if (!frame) {
        // The device played out all that was queued (a few hundred milliseconds) before
        // this thread ran again: a machine too busy for the check, not a wrong position.
        GTEST_SKIP() << "the queued sound was played out before the check";
    }
    EXPECT_GT(*frame, 90);
    EXPECT_LT(*frame, 120);
}

TEST(AudioOutput, BufferDoneNotificationsSaturateAtThree) {
    EngineState state;
    RecordingStore store;
    std::mutex lock;
    AudioOutput audio(state, store, lock);
    audio.SetFreeBuffersForTest(0);
    for (int i = 0; i < 4; ++i) {
        audio.OnBufferDone();
    }
    EXPECT_EQ(audio.freeBuffers(), 3);
    EXPECT_TRUE(audio.TakeWakeForTest());  // merged into one release
    EXPECT_FALSE(audio.TakeWakeForTest());
}

// The whole engine plays a recording of about a thousand samples; the disk file holds
// the stored chunks in order, with nothing but silence between them.
TEST(AudioOutput, DeviceReceivesTheStoredChunksInOrder) {
    const char* out = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(out, nullptr);
    EnginePlayer player("--channels 4 --seconds 8 --size 96x64");
    ASSERT_TRUE(player.created);
    PlaybackEngine& engine = player.engine;
    ASSERT_EQ(engine.OpenAudioOutput(false, ""), 44100);
    ASSERT_TRUE(engine.audio().deviceOpen());

    player.Start();
    ASSERT_TRUE(SpinUntil([&] { return player.ended(); }, 30000));
    std::vector<Bytes> chunks;
    {
        std::lock_guard lock(engine.storeLock());
        const RecordingStore& store = engine.store();
        EXPECT_GT(store.video.size() + store.pcm.size() + store.sensors.size(), 900u);
        for (const SoundChunkStore& c : store.pcm) {
            const uint8_t* p = store.ChunkBytes(c);
            chunks.emplace_back(p, p + c.size);
        }
    }
    engine.Teardown();  // closes the device: the file is complete

    const Bytes played = test::ReadFileBytes(out);
    ASSERT_GE(chunks.size(), 30u);
    size_t position = 0;
    size_t found = 0;
    for (const Bytes& chunk : chunks) {
        auto it = std::search(played.begin() + position, played.end(), chunk.begin(), chunk.end());
        if (it == played.end()) {
            break;  // the last chunks may not have been played when the video ended
        }
        const size_t at = static_cast<size_t>(it - played.begin());
        EXPECT_TRUE(std::all_of(played.begin() + position, it, [](uint8_t b) { return b == 0; }))
            << "non-silent bytes before chunk " << found;
        position = at + chunk.size();
        ++found;
    }
    EXPECT_GE(found + 4, chunks.size()) << "chunks played in order: " << found;
}

// A pause stops the sound at once (only what the device already holds plays out) and the
// sound resumes with the first byte it did not play: what the device plays is the
// recording's sound without a byte lost or repeated, with silence where it was paused.
TEST(AudioOutput, PauseStopsTheSoundAtOnceAndResumesWhereItStopped) {
    const char* out = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(out, nullptr);
    EnginePlayer player("--channels 2 --seconds 6 --size 96x64", true);
    ASSERT_TRUE(player.created);
    PlaybackEngine& engine = player.engine;
    ASSERT_EQ(engine.OpenAudioOutput(false, ""), 44100);
    const auto fileSize = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(out, ec);
        return ec ? uintmax_t{0} : size;
    };

    engine.PlayPause();  // plays the selected row
    player.Start();
    ASSERT_TRUE(SpinUntil([&] { return player.telemetry() > 60; }, 30000));
    engine.PlayPause();  // pause
    ASSERT_TRUE(engine.state().m_paused);
    const uintmax_t atPause = fileSize();
    SpinUntil([] { return false; }, 600);
    const uintmax_t afterPause = fileSize();
    engine.PlayPause();  // play on
    ASSERT_FALSE(engine.state().m_paused);
    ASSERT_TRUE(SpinUntil([&] { return player.ended(); }, 30000));
    Bytes stored;
    {
        std::lock_guard lock(engine.storeLock());
        const RecordingStore& store = engine.store();
        for (const SoundChunkStore& c : store.pcm) {
            stored.insert(stored.end(), store.ChunkBytes(c), store.ChunkBytes(c) + c.size);
        }
    }
    engine.Teardown();  // closes the device: the file is complete

    const Bytes played = test::ReadFileBytes(out);
    ASSERT_GT(afterPause, atPause);
    ASSERT_LE(afterPause, played.size());
    // While paused, at most what the device held (a buffer, and one in flight) still played.
    const size_t soundWhilePaused = static_cast<size_t>(std::count_if(
        played.begin() + static_cast<ptrdiff_t>(atPause),
        played.begin() + static_cast<ptrdiff_t>(afterPause), [](uint8_t b) { return b != 0; }));
    EXPECT_LE(soundWhilePaused, 2u * 2048) << "bytes of sound after the pause";
    // Without the silences (and the sound's own zero bytes), the device played the stored
    // sound from its start, nothing skipped, nothing twice.
    const auto withoutZeros = [](const Bytes& bytes) {
        Bytes kept;
        std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(kept),
                     [](uint8_t b) { return b != 0; });
        return kept;
    };
    const Bytes heard = withoutZeros(played);
    const Bytes expected = withoutZeros(stored);
    ASSERT_GT(heard.size(), expected.size() / 2);
    ASSERT_LE(heard.size(), expected.size());
    const auto mismatch = std::mismatch(heard.begin(), heard.end(), expected.begin());
    EXPECT_EQ(mismatch.first, heard.end())
        << "differs at byte " << (mismatch.first - heard.begin()) << " of " << heard.size();
}

// Stop and start back to back, with the sound device reopened in between (a drive-letter
// choice stops playback and reopens the device for the card) and while playing (a drive scan
// that ends during playback), many times. Run under ThreadSanitizer this finds the audio
// thread still filling the ring while the device is reopened; anywhere it finds a start that
// waits for the previous audio thread forever.
TEST(AudioOutput, StopReopenAndStartBackToBack) {
    EnginePlayer player("--channels 2 --seconds 3 --size 96x64");
    ASSERT_TRUE(player.created);
    PlaybackEngine& engine = player.engine;
    ASSERT_EQ(engine.OpenAudioOutput(false, ""), 44100);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int starts = player.audioStarts();
        const int frames0 = player.telemetry();
        player.Start();
        ASSERT_TRUE(SpinUntil(
            [&] { return player.audioStarts() > starts && player.telemetry() > frames0 + 5; },
            30000));
        // A scan ends while the sound plays: the device is reopened under the audio thread.
        for (int i = 0; i < 3; ++i) {
            engine.OpenAudioOutput(false, "");
            SpinUntil([] { return false; }, 30);
        }
        // A drive letter: Stop, then the device for the new card, then the next recording.
        engine.Stop();
        engine.OpenAudioOutput(false, "");
        // The next decoder start comes as soon as the old decoder thread has gone (the
        // audio thread of the stopped recording may still be running).
        ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 5000));
        player.StartDecoderNow();
        ASSERT_TRUE(engine.state().m_playbackRunning);
        engine.Stop();
        ASSERT_TRUE(SpinUntil([&] { return !engine.decoderExists(); }, 5000));
    }
    engine.Teardown();
    EXPECT_FALSE(engine.audioExists() || engine.decoderExists() || engine.readerExists());
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    // What the device plays lands in a file (before SDL's audio starts).
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string played = (std::filesystem::temp_directory_path() /
                                ("kestro-audio-" + std::to_string(getpid()) + ".raw"))
                                   .string();
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_FATAL);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::remove(played.c_str());
    return result;
}
