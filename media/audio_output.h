// Sound of the recording being played: a ring of three 8192-byte device buffers refilled
// from the recording store's chunks, at normal speed only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/engine_state.h"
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
    // when no device can be opened playback goes on without sound. Takes the store lock.
    int OpenAudioOutput(bool cardKnown, const std::string& driveRoot);
    // Stops the device and closes it (shutdown). Takes the store lock.
    void CloseAudioOutput();

    // The first chunk of a recording is stored: restart the ring, then feed.
    void OnAudioStart();
    // Queues the next chunks into the free ring buffers (normal speed, playing, not
    // paused). Takes the store lock; call it without holding it.
    void FeedAudio();

    // Device volume word: low 16 bits left, high 16 bits right.
    void SetVolume(uint32_t volume) { m_waveOut.SetVolume(volume); }
    uint32_t GetVolume() const { return m_waveOut.GetVolume(); }
    bool deviceOpen() const { return m_waveOut.isOpen(); }
    int sampleRate() const { return m_waveOut.sampleRate(); }

    // The device's buffer-done callback (sound system thread): one more free buffer, at
    // most three, and wake the audio thread.
    void OnBufferDone();

    // Wakes the audio thread after a buffer came back; max count 1.
    BinarySignal m_audioSemaphore;
    // Ring buffers the device has returned, 0..3. Atomic: the callback and the feeder.
    std::atomic<int> m_freeBuffers{0};
    // Resynchronisation after a return to normal speed. Atomics: written by the
    // user-interface thread, read by the feeder.
    std::atomic<bool> m_audioResyncPending{false};
    std::atomic<int> m_audioResyncTarget{0};

    // Guarded by the store lock (the feeder holds it while it fills the ring).
    int m_ringWriteIndex = 0;

  private:
    EngineState& m_state;
    RecordingStore& m_store;
    std::mutex& m_storeLock;
    // The ring and the device are guarded by the store lock: the feeder fills and queues
    // under it, the device is opened, reset and closed under it.
    std::array<uint8_t, kAudioRingBuffers * kAudioChunkBytes> m_audioRing{};
    SoundOutput m_waveOut;
};

}  // namespace kestro
