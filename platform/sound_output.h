// Sound output device: a small queue of caller-owned PCM buffers played in order, each
// reported back through a callback when it has played (the shape of a waveform-out ring).
// 16-bit little-endian mono on SDL audio in callback mode.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace kestro {

class SoundOutput {
  public:
    // Called on the sound system's thread once per buffer that has played (or was dropped
    // by Reset). Must be short and must not call back into this object.
    using BufferDone = std::function<void(int bufferIndex)>;

    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the default device at `sampleRate` Hz. False when no device can be opened
    // (then Write reports false and nothing plays: playback goes on silently).
    bool Open(int sampleRate, BufferDone done);
    bool isOpen() const { return m_device != 0; }
    int sampleRate() const { return m_sampleRate; }

    // Queues `bytes` bytes at `data`; the memory must stay valid until the buffer is
    // reported done. False when the device is not open.
    bool Write(int bufferIndex, const uint8_t* data, size_t bytes);

    // Drops every queued buffer, reporting each as done.
    void Reset();
    // Reset, then close the device.
    void Close();

    // Volume as the device word: low 16 bits left, high 16 bits right, 0xFFFF full.
    // Mono output uses the left level.
    void SetVolume(uint32_t volume);
    uint32_t GetVolume() const { return m_volume.load(); }

  private:
    struct Queued {
        int index;
        const uint8_t* data;
        size_t bytes;
        size_t played;
    };

    static void SDLCALL Callback(void* userdata, Uint8* stream, int length);
    void Fill(Uint8* stream, int length);

    SDL_AudioDeviceID m_device = 0;  // written by Open/Close on the owner's thread only
    int m_sampleRate = 0;
    BufferDone m_done;                           // set before the device starts
    std::mutex m_queueLock;                      // guards m_queue
    std::deque<Queued> m_queue;                  // guarded by m_queueLock
    std::atomic<uint32_t> m_volume{0xFFFFFFFF};  // read by the sound thread
};

}  // namespace kestro
