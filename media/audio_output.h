// Sound of the recording being played: a ring of three 8192-byte device buffers refilled
// from the recording store's chunks, at normal speed only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/engine_state.h"
#include "media/playback_clock.h"
#include "media/recording_store.h"
#include "platform/binary_signal.h"
#include "platform/sound_output.h"

namespace kestro {

constexpr int kAudioRingBuffers = 3;
constexpr int kCardSampleRate = 44100;
constexpr int kMenuCfgSampleRate = 8000;  // cards carrying "menu.cfg" record at 8 kHz

class AudioOutput {
  public:
    // `store` is guarded by `storeLock`; all three must outlive the output.
    AudioOutput(EngineState& state, RecordingStore& store, std::mutex& storeLock);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Rate for the card: 8,000 Hz when a card is known and its root holds "menu.cfg",
    // otherwise 44,100 Hz.
    static int ChooseSampleRate(bool cardKnown, const std::string& driveRoot);

    // Closes a device still open and opens it for the card. Returns the sample rate;
    // when no device can be opened playback goes on without sound. The card's rate is also
    // the one for recordings whose header states no usable rate. Takes the store lock.
    int OpenAudioOutput(bool cardKnown, const std::string& driveRoot);
    // A declared sound rate that can be played as it is (Hz); others are taken for a header
    // that does not say.
    static bool UsableSampleRate(int declaredRate) {
        return declaredRate >= kLowestSampleRate && declaredRate <= kHighestSampleRate;
    }
    static constexpr int kLowestSampleRate = 4000;
    static constexpr int kHighestSampleRate = 192000;
    // The rate the sound of a recording whose sound stream declares `declaredRate` plays at:
    // the declared one when usable, else the card's.
    int RateForRecording(int declaredRate) const {
        return UsableSampleRate(declaredRate) ? declaredRate : m_cardRate;
    }
    // Before a recording's workers start: the device plays at RateForRecording, reopened
    // when it runs at another rate (or could not be opened before). Returns the rate. Takes
    // the store lock; no feeder may run.
    int OpenForRecording(int declaredRate);
    // Stops the device and closes it (shutdown). Takes the store lock.
    void CloseAudioOutput();

    // The first chunk of a recording is stored: restart the ring, then feed.
    void OnAudioStart();
    // Queues the next chunks into the free ring buffers (normal speed, playing, not
    // paused). Takes the store lock; call it without holding it.
    void FeedAudio();

    // Frame rate of the recording whose sound is fed (places the chunks on its timeline).
    // Takes the store lock.
    void SetFrameRate(int frameRate);
    // The recording frame the device plays at `now_us` (steady clock) while it plays chunks
    // queued since the last jump, hold or speed change; none otherwise (no device, nothing
    // of the current position queued yet, the queue played out). Takes the store lock.
    std::optional<double> PlayedFrame(int64_t now_us);
    // Pause: the sound stops at once and the read position goes back to the byte being
    // played, so it resumes where it stopped. Takes the store lock.
    void Hold();
    // A jump or a speed change: the sound still queued is dropped at once. Takes the store
    // lock.
    void DropQueued();
    // The sound went out of step with the pictures: what is queued is dropped, and when the
    // gate opens again the sound starts at the chunk of the picture's frame (nothing when
    // the sound ends before it). Takes the store lock.
    void Realign();
    // Sound waits for the pictures: the gate closes when a recording starts, at a hold and
    // at a jump or speed change, and the decoder thread opens it when it shows its first
    // picture afterwards, so sound and pictures start together. CloseSoundGate returns the
    // gate's generation; OpenSoundGate opens the gate of that generation (not one closed
    // again since) for a picture of `frame` and feeds. Take the store lock.
    uint32_t CloseSoundGate();
    uint32_t soundGate();
    void OpenSoundGate(uint32_t generation, double frame);

    // Trips played as one: the next recording of the trip, stored complete while the
    // current one plays, sounds right after it. `next`'s chunks are numbered on from the
    // current store's (the read index runs on into them) and placed `currentFrames` frames
    // (the current recording's length) after the current recording's start; null ends the
    // chain. The caller holds the store lock.
    void ChainNextLocked(const RecordingStore* next, int32_t currentFrames);
    // The chained recording took the store's place (its chunks are the store's now, from 0;
    // the recording left had `previousChunks`): what is queued is renumbered and the
    // timeline runs on, its frames counting the recordings played before this one. The
    // caller holds the store lock.
    void NextRecordingLocked(int32_t previousChunks);
    // A recording starts on its own: the timeline's frames are its frames again. Takes the
    // store lock.
    void ResetFrameBase();

    // The chunk at which sound resumes for video at channel-0 frame count `frames` (after a
    // return to normal speed): the first chunk stamped at or after it, or, while it is not
    // loaded yet, where it will lie at the chunks' spacing. The caller holds the store lock.
    int ResyncTargetFor(int32_t frames) const;

    // Device volume word: low 16 bits left, high 16 bits right.
    void SetVolume(uint32_t volume) { m_waveOut.SetVolume(volume); }
    uint32_t GetVolume() const { return m_waveOut.GetVolume(); }
    bool deviceOpen() const { return m_waveOut.isOpen(); }
    int sampleRate() const { return m_waveOut.sampleRate(); }

    // The device's buffer-done callback (sound system thread): one more free buffer, at
    // most three, and wake the feeder.
    void OnBufferDone();

    // The feeder thread ("AudioThread"): while the run flag (EngineState::m_playbackRunning)
    // is set it waits for a buffer the device gave back (at most 500 ms at a time) and
    // queues the next chunks (FeedAudio). User-interface thread: StartFeeder with the run flag
    // set and no feeder left (JoinFeeder first); it ends by itself once the flag is clear.
    void StartFeeder();
    // Any thread: wakes the feeder (a buffer came back, a resume, a stop).
    void WakeFeeder() { m_audioSemaphore.Release(); }
    // User-interface thread, the run flag clear: wakes the feeder and waits for it to end.
    void JoinFeeder();
    // User-interface thread: joins the feeder if it has ended (no wait).
    void JoinFeederIfEnded();
    // Any thread: the feeder runs (cleared by it as its last act).
    bool feederExists() const { return m_feederExists; }

    // Back at normal speed after another one: the sound resumes at chunk `target` once it is
    // stored. ArmResync when the speed leaves normal, SetResyncTarget when it comes back (the
    // feeder takes the pair when it next feeds). Any thread.
    void ArmResync() { m_audioResyncPending = true; }
    void SetResyncTarget(int target) { m_audioResyncTarget = target; }
    bool resyncPending() const { return m_audioResyncPending; }
    int resyncTarget() const { return m_audioResyncTarget; }

    // Tests: the ring buffers the device has given back, and the feeder's wake-up.
    int freeBuffers() const { return m_freeBuffers; }
    void SetFreeBuffersForTest(int count) { m_freeBuffers = count; }
    bool TakeWakeForTest() { return m_audioSemaphore.TryTake(); }

  private:
    void FeederThread();

    EngineState& m_state;
    RecordingStore& m_store;
    std::mutex& m_storeLock;
    // Wakes the feeder after a buffer came back; max count 1.
    BinarySignal m_audioSemaphore;
    // Ring buffers the device has returned, 0..3. Atomic: the callback and the feeder.
    std::atomic<int> m_freeBuffers{0};
    // Resynchronisation after a return to normal speed. Atomics: written by the
    // user-interface thread, read by the feeder.
    std::atomic<bool> m_audioResyncPending{false};
    std::atomic<int> m_audioResyncTarget{0};
    // Guarded by the store lock (the feeder holds it while it fills the ring).
    int m_ringWriteIndex = 0;
    // The feeder: started and joined on the user-interface thread; m_feederExists (atomic)
    // cleared by the feeder as its last act.
    std::thread m_feeder;
    std::atomic<bool> m_feederExists{false};
    // The card's rate (user-interface thread only): "menu.cfg"'s rule, for headers that
    // state no usable rate.
    int m_cardRate = kCardSampleRate;
    // Store lock held: the device closed and opened at `rate`, the ring emptied.
    bool ReopenLocked(int rate);
    // The ring and the device are guarded by the store lock: the feeder fills and queues
    // under it, the device is opened, reset and closed under it.
    std::array<uint8_t, kAudioRingBuffers * kAudioChunkBytes> m_audioRing{};
    SoundOutput m_waveOut;
    // Guarded by the store lock as well: where the queued sound lies in the recording, the
    // recording's frame rate, and the bytes of chunk m_audioReadIndex already played before
    // a hold.
    SoundTimeline m_timeline;
    int m_frameRate = 30;
    uint32_t m_resumeBytes = 0;
    bool m_gateOpen = true;
    uint32_t m_gateGeneration = 0;
    bool m_alignOnOpen = false;  // a jump: the sound starts at the first picture's frame
    bool m_seekOnOpen = false;   // out of step: and at that frame's chunk
    double m_alignFrame = -1;    // that frame, for the next FeedAudio (-1: none)
    // Guarded by the store lock too: the trip's next recording whose chunks follow the
    // store's (null: none), its start on the current recording's frames, and the frames of
    // the recordings played before the current one (the timeline and the playing path
    // count frames on across a trip's recordings).
    const RecordingStore* m_chain = nullptr;
    double m_chainFrames = 0;
    double m_frameBase = 0;

    // Store lock held: drops what the device still has queued (and closes the gate).
    void ClearQueue(bool closeGate);
    // Store lock held: chunks of the store and the chained recording, numbered on.
    int32_t ChunkCount() const;
    const SoundChunkStore& Chunk(int32_t index, const RecordingStore*& owner) const;
    // Where chunk `index` starts on the timeline (frames counted across the trip).
    double ChunkStart(int32_t index, double chunkFrames) const;
    // The chunk that plays at `frame` on the timeline (ChunkCount() after the last one).
    int32_t ChunkAtFrame(double frame, double chunkFrames) const;
};

}  // namespace kestro
