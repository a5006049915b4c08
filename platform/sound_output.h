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
#include <optional>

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
    // reported done. False when the device is not open. `streamStart`, when given, receives
    // the buffer's position in the device's byte stream (see PlayedPosition).
    bool Write(int bufferIndex, const uint8_t* data, size_t bytes, uint64_t* streamStart = nullptr);

    // Any thread: the position in the byte stream of queued buffers that the device plays at
    // `now_us` (steady clock, microseconds). The callback counts the bytes it takes from
    // the queue; what its last take handed to the device plays out over the time that many
    // bytes last, so the position is the start of the last take plus what has played since.
    // A full take goes on at the device's rate until the next callback (one that comes late
    // does not stop the device); a take that emptied the queue ends where the queue ended.
    // Less the device's own buffered latency (one device buffer for a real device, none for
    // the virtual drivers). None before the first callback, and once a take found the queue
    // empty and the device's buffer has played out since (silence plays).
    std::optional<double> PlayedPosition(int64_t now_us) const;

    // Drops every queued buffer, reporting each as done. Returns the stream position after
    // the last byte the callback took (what plays on from the device's own buffer).
    uint64_t Reset();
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
    BufferDone m_done;           // set before the device starts
    std::mutex m_queueLock;      // guards m_queue
    std::deque<Queued> m_queue;  // guarded by m_queueLock
    uint64_t m_written = 0;      // guarded by m_queueLock; stream position after the queue
    uint64_t m_consumed = 0;     // guarded by m_queueLock; bytes the callback has taken
    std::atomic<uint32_t> m_volume{0xFFFFFFFF};  // read by the sound thread
    // The callback's last take, published without a lock: m_takeSeq is odd while the
    // callback writes the three values (readers retry). Atomics.
    std::atomic<uint32_t> m_takeSeq{0};
    std::atomic<uint64_t> m_takeStart{0};  // stream position of its first byte
    std::atomic<uint32_t> m_takeBytes{0};  // bytes taken from the queue
    std::atomic<bool> m_takeFull{false};   // the take filled the device's buffer
    std::atomic<int64_t> m_take_us{0};     // when (steady clock)
    std::atomic<int> m_bytesPerSecond{0};
    std::atomic<int> m_latencyBytes{0};  // the device's own buffer ahead of the speaker
};

}  // namespace kestro
