// The decoder thread: plays the samples of the current store at the recording's frame rate,
// software decoding frame-set by frame-set on the playback clock (FrameSetPlayer), hardware
// decoding sample by sample paced by FramePacer; serves frame steps while held; goes on
// into a trip's next recording when it is prepared, and into the recording a seek went
// into once its store holds the frame sought. It posts what the window follows: the frame
// on screen (UM_TELEMETRY), the change of recording (UM_NEXT_RECORDING), the end.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "media/audio_output.h"
#include "media/engine_state.h"
#include "media/frame_presenter.h"
#include "media/pacing.h"
#include "media/playback_store.h"
#include "media/step_control.h"
#include "media/video_decoder.h"

namespace kestro {

// What playing has come to, for the window, tools and tests. Frames are channel-0 frames.
struct PlaybackCounters {
    int64_t frames = 0;          // channel-0 samples played (taken from the store)
    int64_t recordings = 0;      // a trip's recordings played on into without a stop
    int64_t takenWhileRead = 0;  // of those, recordings a seek took while they were read
    int64_t presented = 0;       // frames whose pictures were shown
    int64_t dropped = 0;         // frames decoded too late to be shown
    int64_t nonRefSkipped = 0;   // channel-0 non-reference pictures not decoded (behind)
    double avOffset_ms = 0;      // of the last frame shown: clock minus the frame's due point
};

class DecoderLoop : private PresenterTime {
  public:
    // All must outlive the loop; `window` receives its messages.
    DecoderLoop(PlaybackStore& stores, EngineState& state, VideoDecoder& decoder,
                AudioOutput& audio, StepControl& steps, QObject* window);
    ~DecoderLoop() override;  // joins the thread (its run flag must be cleared)
    DecoderLoop(const DecoderLoop&) = delete;
    DecoderLoop& operator=(const DecoderLoop&) = delete;

    // User-interface thread: starts the thread for a recording of `frameRate` frames a second
    // whose video is `codec`; the run flag (EngineState::m_playbackRunning) is set.
    void Start(int frameRate, AVCodecID codec);
    // Joins the thread (stopped or ended).
    void Join();
    // Joins the thread if it has ended (quick), so that the next may start.
    void JoinIfEnded();
    // The thread runs: set by Start, cleared by the thread as its last act. Any thread.
    bool exists() const { return m_exists; }

    // Any thread.
    PlaybackCounters counters() const;
    // Which recording the current store holds: the next tag once the thread goes on into a
    // trip's next recording. UM_TELEMETRY carries it; a report with another tag belongs to a
    // recording left.
    intptr_t recordingTag() const { return m_recordingTag.load(); }
    // Called on the decoder thread for every frame presented or dropped (software decoding).
    // Set it while no thread runs. Frames count on across the recordings of a trip played
    // without a stop; otherwise they are the recording's frames.
    void setFrameReportHook(std::function<void(const FrameReport&)> hook) {
        m_frameReport = std::move(hook);
    }

  private:
    friend class FrameSetPlayer;

    void Run();
    // Software decoding: frame-sets decoded side by side, presented on the playback clock.
    // Hardware decoding: sample by sample, paced by FramePacer. 1 when every stored sample
    // was played, 0 when stopped.
    int PlaySamples();
    void Pace(int channel);

    // Store lock held, every stored sample played: the prepared recording takes the store's
    // place (true), or there is none to wait for (false). `wait` is set while it is still
    // being read; `whileRead` (a seek into it) takes it even then, and the side reader reads
    // on into the store.
    bool TakeNextRecording(bool& wait, bool whileRead = false);
    // After TakeNextRecording, without the lock: the window follows the new recording.
    void AfterRecordingSwitch();
    // A seek into another recording, store lock held: nothing to do (None); waiting for the
    // recording's store (Wait: the side reader still reads, the reader of the recording left
    // still ends, or the read failed and the window's play request will stop this thread);
    // the recording took the store's place at the frame sought (Switched); its read failed
    // just now (Failed, `failed` set to the preparation's serial).
    enum class SeekIntoStep { None, Wait, Switched, Failed };
    SeekIntoStep TakeSeekIntoLocked(uint32_t& failed);
    // Store lock held in `lock`: with a seek into another recording waiting, takes it
    // (`switched`), posts its failure (the lock released) or waits for the store's next
    // change, and returns true (the loop starts again); false when none waits or playing
    // stopped.
    bool ServeSeekInto(std::unique_lock<std::mutex>& lock, bool& switched);

    // UM_TELEMETRY for the frame (counted across a trip's recordings) now on screen, or whose
    // time came without a picture.
    void ReportPosition(int64_t frame);
    void OnFrameReport(const FrameReport& report);

    // Whether the next frame-set is stored whole (taking it would not wait for the reader).
    bool NextFrameSetStored();
    // The next channel-0 key frame after `frame` among the samples stored ahead of the read
    // position (looked for within kKeySearch_s seconds of samples).
    std::optional<int64_t> NextKeyFrameAfter(int64_t frame);
    static constexpr int kKeySearch_s = 4;
    // Waits until the frame-set under way is decoded, `until_us` has come, or a hold, a
    // jump or a stop; false for the last three.
    bool WaitForFrameSet(std::optional<int64_t> until_us);
    // A hold, a jump or a stop since the frame-set being presented was taken; store lock
    // held.
    bool PlayingInterrupted() const {
        return m_state.m_paused || !m_state.m_playbackRunning ||
               m_stores.seekSerial != m_playingSerial;
    }

    // PresenterTime, on the decoder thread.
    int64_t Now_us() override;
    bool WaitUntil(int64_t time_us) override;
    std::optional<double> SoundFrame(int64_t now_us) override;
    void SoundOutOfStep() override;

    PlaybackStore& m_stores;
    EngineState& m_state;
    VideoDecoder& m_decoder;
    AudioOutput& m_audio;
    StepControl& m_steps;
    QObject* m_window;

    // Set by Start before the thread runs.
    int m_frameRate = 0;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    std::function<void(const FrameReport&)> m_frameReport;  // set while no thread runs

    std::atomic<bool> m_exists{false};  // see exists()
    std::thread m_thread;

    // Decoder thread only.
    FramePacer m_pacer;
    uint32_t m_playingSerial = 0;  // seek serial of the frame-set being presented
    int64_t m_waited_us = 0;       // time spent in WaitUntil and WaitForFrameSet
    // Frames of the trip's recordings played before the one in the store (the presenter's
    // and the decoders' frames count on across them).
    int64_t m_frameBase = 0;
    uint32_t m_switchedSerial = 0;  // the preparation taken at the last switch
    // The recording left at the last switch: its frame base and tag, for its pictures still
    // presented after the switch.
    int64_t m_previousFrameBase = 0;
    intptr_t m_previousRecordingTag = 0;
    int64_t m_lastReportedFrame = -1;  // the last frame UM_TELEMETRY told of, since a jump
    // The sound went out of step with the pictures: its queue was dropped, and its gate (of
    // this generation) opens with the next picture presented.
    bool m_soundResync = false;
    uint32_t m_soundResyncGate = 0;
    // The frame-set under way is decoded, and when: guarded by the store lock, set by the
    // worker that finishes it last.
    bool m_frameSetDone = false;
    int64_t m_frameSetDone_us = 0;

    // Written by the decoder thread (a switch under the store lock), read by anyone. Atomics.
    std::atomic<intptr_t> m_recordingTag{0};
    std::atomic<int64_t> m_recordingsJoined{0};
    std::atomic<int64_t> m_takenWhileRead{0};
    std::atomic<int64_t> m_framesPlayed{0};
    std::atomic<int64_t> m_presented{0};
    std::atomic<int64_t> m_dropped{0};
    std::atomic<int64_t> m_nonRefSkipped{0};
    std::atomic<int64_t> m_avOffset_us{0};
};

}  // namespace kestro
