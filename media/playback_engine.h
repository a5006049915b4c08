// The playback engine: reads a whole recording into the store on the reader thread while
// the decoder thread plays its video at the recording's frame rate and the audio thread
// feeds its sound, and the user's handles on it (play, pause, stop, skips, seek, speed).
//
// Everything but the three worker threads runs on the user-interface thread: the window
// routes the engine's messages and timers here (HandleMessage, HandleTimer) and calls the
// command operations. Workers never touch the window: they post window messages.
#pragma once

#include <QObject>

#include <array>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/recording_entry.h"
#include "media/audio_output.h"
#include "media/decoder_loop.h"
#include "media/engine_messages.h"
#include "media/engine_state.h"
#include "media/frame_presenter.h"
#include "media/pacing.h"
#include "media/playback_host.h"
#include "media/playback_store.h"
#include "media/recording_chain.h"
#include "media/recording_reader.h"
#include "media/recording_store.h"
#include "media/seek.h"
#include "media/step_control.h"
#include "media/store_loader.h"
#include "media/video_decoder.h"
#include "platform/window_message.h"

namespace kestro {

// The length label's text: "/ mm:ss" of `seconds`.
std::string LengthLabel(int seconds);

class PlaybackEngine {
  public:
    // `window` receives the posted messages; `timers` is the window's timer table; `state`
    // is shared with the presentation (`sink`). All must outlive the engine.
    PlaybackEngine(QObject* window, TimerTable& timers, PlaybackSource& source, PlaybackView& view,
                   EngineState& state, PictureSink& sink);
    // A source that is its own view (a window that is its own list, a test standing in).
    template <class Host>
    requires std::derived_from<Host, PlaybackSource> && std::derived_from<Host, PlaybackView>
    PlaybackEngine(QObject* window, TimerTable& timers, Host& host, EngineState& state,
                   PictureSink& sink)
        : PlaybackEngine(window, timers, static_cast<PlaybackSource&>(host),
                         static_cast<PlaybackView&>(host), state, sink) {}
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Any thread.
    PlaybackCounters counters() const;
    // Called on the decoder thread for every frame presented or dropped (software decoding).
    // Set it while no recording plays. Frames count on across the recordings of a trip
    // played without a stop (the first frame of the next recording is the last frame of
    // the one before plus one); otherwise they are the recording's frames.
    void setFrameReportHook(std::function<void(const FrameReport&)> hook) {
        m_loop.setFrameReportHook(std::move(hook));
    }
    // For tests: called on the reader thread of the recording playing before each sample
    // (set while it does not run).
    void setReaderHook(StoreLoader::SampleHook hook) { m_loader.setSampleHook(std::move(hook)); }

    // Message and timer routing; false for numbers the engine does not handle.
    bool HandleMessage(IdNumber number, intptr_t wParam, intptr_t lParam);
    bool HandleTimer(IdNumber id);

    // Play-item reset: the previous recording's workers end on their own; the new one
    // starts once they have (EngineTimer::WaitWorkers, then EngineTimer::StartReader).
    void ResetForNewItem(ActiveList list, int row);
    void StartItemTimers();
    // What the play request names: a card entry, or a PC file's length (seconds) and frames.
    void SetCurrentEntry(int entry) { m_currentEntry = entry; }
    void SetCurrentFile(int lengthSec, int frameCount) {
        m_fileLengthSec = lengthSec;
        m_fileFrameCount = frameCount;
    }
    // The list the recording to play comes from (the card list's or the PC list's play
    // request); the engine is its one owner.
    void SetActiveList(ActiveList list) { m_activeList = list; }
    ActiveList activeList() const { return m_activeList; }

    // Commands.
    void PlayPause();
    void Stop();
    void Previous();
    void Next();
    void Skip(PlaybackCommand command);  // Back10, Back5, Forward5, Forward10
    void SeekSlider(int position);
    // One frame forward or back on every shown channel, sound silent; pauses first when
    // playing. The decoder thread shows it (StepControl).
    void StepForward();
    void StepBack();
    // Plays card entry `entry` (the card list's row `row`) from channel-0 frame `frame`: the
    // list's play request (UM_PLAY_ITEM) is posted, and the new recording's reader starts
    // with that frame as its pending seek; its decoder waits for the seek (no wait notice).
    void PlayEntryFrom(int row, int entry, int frame);
    // Seeks into card entry `entry` (the card list's row `row`), another recording of the
    // trip playing, at channel-0 frame `frame` without stopping: playing is held (until
    // EngineTimer::Resume as for any seek) while the recording is read on the side (or
    // taken as prepared when it is the next one); the decoder thread takes it into the store
    // once the key sample the seek lands on is stored (the side reader reading on into the
    // store) and goes on in it from there with the same decoders and sound; the window
    // follows through UM_NEXT_RECORDING. False when it cannot (nothing playing, paused by
    // the user, the PC list, streams laid out otherwise, the file not found or not opened):
    // the caller plays it by PlayEntryFrom. Should the file then fail to read,
    // UM_SEEK_INTO_FAILED makes that play request.
    bool SeekIntoRecording(int row, int entry, int frame);
    void Slower();
    void Faster();
    void ExerciseCommand(PlaybackCommand command);
    void TestMode(int mode);  // UM_TEST_MODE
    void RefreshPlayButton();
    void UpdateSpeedLabel();
    // The play/pause button takes its playing look again (after a layout): a pause the user
    // asked for is forgotten, the decoder hold itself is left as it is.
    void ClearUserPaused() { m_userPaused = false; }

    // Audio device for the card found (8 kHz with "menu.cfg" in the root).
    // Stopped, the previous recording's audio thread is waited for first.
    int OpenAudioOutput(bool cardKnown, const std::string& driveRoot);
    void SetVolume(uint32_t volume) { m_audio.SetVolume(volume); }

    // Shutdown: stops the workers, waits for them, closes the sound device, empties the
    // store.
    void Teardown();

    // Random source of the exercise modes (tests inject their own).
    void setRandom(std::function<int()> random) { m_random = std::move(random); }

    // State, for the window and tests.
    EngineState& state() { return m_state; }
    VideoDecoder& decoder() { return m_decoder; }
    AudioOutput& audio() { return m_audio; }
    // The recordings in memory: the telemetry reads the sensor and text records through it.
    PlaybackStore& stores() { return m_stores; }
    // For tests: the store lock and the recording playing, guarded by it.
    std::mutex& storeLock() { return m_stores.lock; }
    RecordingStore& store() { return m_stores.current; }
    bool playing() const { return m_playing; }
    bool userPaused() const { return m_userPaused; }
    bool readerExists() const { return m_stores.growing; }
    bool decoderExists() const { return m_loop.exists(); }
    bool audioExists() const { return m_audio.feederExists(); }
    int totalFrames() const { return m_totalFrames; }
    int frameLimit() const { return m_frameLimit; }
    int frameRate() const { return m_frameRate; }
    // The card entry of the recording chosen (card list); the PC file's length (PC list).
    int currentEntry() const { return m_currentEntry; }
    int fileLengthSec() const { return m_fileLengthSec; }
    const ChannelInfo& pcChannels() const { return m_pcChannels; }
    uint32_t seekSerial() const { return m_stores.seekSerial; }
    const StepControl& steps() const { return m_steps; }
    // Which recording the store holds: the decoder thread takes the next tag when it goes on
    // into a trip's next recording. UM_TELEMETRY carries it; a report with another tag
    // belongs to a recording left (any thread).
    intptr_t recordingTag() const { return m_loop.recordingTag(); }
    // The trip's next recording being prepared (its reader running or its store complete):
    // card entry, or -1.
    int preparedEntry() const { return m_chain.prepared() ? m_chain.prepared()->entry() : -1; }

  private:
    void Post(EngineMessage number, intptr_t wParam = 0, intptr_t lParam = 0) noexcept {
        PostEngineMessage(m_window, number, wParam, lParam);
    }
    void RestartTimer(IdNumber id, int period_ms);

    void ClearStore();
    void StartReader();  // UM_START_READER
    // The list cannot give the recording to play now (card list not ready, PC listing not
    // complete): the request ends as one for a file that cannot be opened.
    void EndRefusedRequest();
    void StartDecoder();   // UM_START_DECODER
    void OnReaderEnded();  // UM_READER_NOTE
    void SeekNow(int position);
    // Takes the seek waiting for the reader (closing its notice).
    std::optional<QueuedSeek> TakePendingSeek();
    // Forgets the seek waiting for the reader (closing its notice).
    void DropPendingSeek();
    // Closes the wait notice of a seek taken or replaced, when it had one.
    void CloseNoticeOf(const std::optional<QueuedSeek>& seek);
    // The pause of the play/pause button: playing is held, the sound stops where it is.
    void Pause();
    void Step(int delta);
    // Whether seeks and skips land on the exact frame (the user paused a recording playing).
    bool ExactSeeks() const { return m_playing && m_userPaused && m_loop.exists(); }
    // UM_STEP_SHOWN: the slider and the telemetry follow the frame a step showed.
    void OnStepShown(int frame);
    // Moves the read positions with `move` under the store lock, holds the decoder until
    // EngineTimer::Resume, drops the decoders' held pictures and redraws the graph.
    void Reposition(const std::function<void(VideoPosition&)>& move);
    void ChangeSpeed(int step);  // slower (-1) or faster (+1)
    void StopRunFlags();
    // Clears the decoder hold and wakes the decoder thread.
    void Resume();
    // Wakes the decoder thread after a change of what it waits for (hold, run flag).
    void WakeDecoder();
    void JoinFinishedWorkers();
    void ExerciseTick(EngineTimer id);

    // Trips played as one (UI thread). Once the recording playing is stored complete, the
    // next recording of its trip (PlaybackSource::NextTripRecording) is prepared by the chain
    // (read on the side when its streams are laid out as the current one's); its sound is
    // chained after the current's, and the decoder thread goes on into it at the end
    // (DecoderLoop::TakeNextRecording) instead of ending.
    void PrepareNext();
    // Stops the side reader, joins it and drops what it stored (a stop, a new recording, a
    // seek into a recording other than the one prepared, teardown).
    void DropNext();
    // UM_NEXT_RECORDING: the window follows the recording now playing; the one after it is
    // prepared.
    void OnNextRecording(uint32_t serial, intptr_t tag);
    // UM_SEEK_INTO_FAILED.
    void OnSeekIntoFailed(uint32_t serial);

    QObject* m_window;
    TimerTable& m_timers;
    PlaybackSource& m_source;
    PlaybackView& m_view;

    EngineState& m_state;
    // The recordings in memory and the store lock; declared before everything that takes
    // them.
    PlaybackStore m_stores;
    VideoDecoder m_decoder;  // the decoder thread's while it runs
    AudioOutput m_audio;
    // Frame steps and exact paused seeks: requests under the store lock, served on the
    // decoder thread.
    StepControl m_steps;
    StoreLoader m_loader;    // reads the recording playing into the current store
    RecordingChain m_chain;  // the trip's next recording and the seek into another
    DecoderLoop m_loop;      // the decoder thread

    // Fixed for a recording at UM_START_READER, before the workers start (the layout a
    // trip's next recording must have to follow without a stop). User-interface thread.
    int m_frameRate = 0;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    int m_frameLimit = kDefaultFrameLimit;

    // UI thread only: the tag of the recording the window follows.
    intptr_t m_uiRecordingTag = 0;

    // User-interface thread only.
    bool m_playing = false;
    bool m_userPaused = false;
    ActiveList m_activeList = ActiveList::Card;
    int m_currentRow = -1;
    int m_currentEntry = 0;    // the card entry chosen
    int m_fileLengthSec = 0;   // the PC file's length
    int m_fileFrameCount = 0;  // and frames (0: not known)
    int m_totalFrames = 0;
    ChannelInfo m_pcChannels;
    // The frame the next recording starts at (PlayEntryFrom): queued as a quiet seek when
    // its reader starts. Seeks themselves wait in the store's one slot (PlaybackStore::seek).
    std::optional<int> m_startFrame;
    bool m_exerciseAll = false;
    bool m_exerciseSpeed = false;
    bool m_exerciseSeek = false;
    bool m_speedRising = true;
    std::function<int()> m_random;
};

}  // namespace kestro
