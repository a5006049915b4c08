/*
 * Plays queued 16-bit mono buffers through an SDL device and reckons which byte of the stream is
 * being heard. Write puts a buffer on the queue; SDL calls Fill, which copies from the front of
 * the queue and publishes the take's start, size and time, from which PlayedPosition works. Write
 * keeps just the pointer, so a buffer must stay valid until the done handler gets its index, from
 * Fill once it is used up or from Reset when it is dropped.
 */
#include "platform/sound_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace kestro {

namespace {

// SDL's audio subsystem is initialised once per process, on first use.
bool EnsureAudioSubsystem() {
    // The static keeps the first outcome, a failure included, so later calls do not try again.
    static const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return ready;
}

}  // namespace

SoundOutput::~SoundOutput() {
    Close();
}

bool SoundOutput::Open(int sampleRate, BufferDone done) {
    // Closing first returns the buffers still queued through the old handler, before m_done is
    // replaced.
    Close();
    if (!EnsureAudioSubsystem()) {
        return false;
    }
    m_done = std::move(done);
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SoundOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        return false;
    }
    m_sampleRate = sampleRate;
    // Two bytes per mono sample: 22050 Hz gives 44100 bytes a second.
    m_bytesPerSecond = 2 * have.freq;
    // A take reaches the speaker after what the device still holds: about one buffer of its
    // own for a sound card or server. The virtual drivers (dummy, disk) play a take the
    // moment they get it.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool virtualDriver =
        driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    m_latencyBytes = virtualDriver ? 0 : static_cast<int>(have.size);
    // SDL opens a device paused, so Fill takes nothing from the queue before the fields above are
    // set.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

bool SoundOutput::Write(int bufferIndex, const uint8_t* data, size_t bytes, uint64_t* streamStart) {
    if (m_device == 0) {
        return false;
    }
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(Queued{bufferIndex, data, bytes, 0});
    if (streamStart) {
        *streamStart = m_written;
    }
    m_written += bytes;
    return true;
}

std::optional<double> SoundOutput::PlayedPosition(int64_t now_us) const {
    for (;;) {
        // m_takeSeq is odd while Fill writes the take's fields; an even value that is unchanged
        // after the reads shows that they belong together. m_queueLock is not taken, so asking for
        // the position does not hold up the callback.
        const uint32_t before = m_takeSeq.load();
        if (before == 0) {
            return std::nullopt;
        }
        if (before % 2 != 0) {
            continue;  // the callback is writing
        }
        const uint64_t start = m_takeStart.load();
        const uint32_t bytes = m_takeBytes.load();
        const bool full = m_takeFull.load();
        const int64_t at = m_take_us.load();
        if (m_takeSeq.load() != before) {
            continue;
        }
        const double played = static_cast<double>(now_us - at) * m_bytesPerSecond.load() / 1e6;
        const double latency = static_cast<double>(m_latencyBytes.load());
        if (bytes == 0 && played >= latency) {
            return std::nullopt;  // the queue ran dry and the device's buffer has played out
        }
        // After a full take the estimate may run on for one more take's length, which bridges the
        // time to the next callback; after a partial one it stops at the bytes copied. With start
        // 4096, a full take of 2048 bytes, 100 played and a latency of 2048, the result is 4096 +
        // 100 - 2048 = 2148.
        const double most = static_cast<double>(full ? 2 * bytes : bytes);
        return static_cast<double>(start) + std::clamp(played, 0.0, most) - latency;
    }
}

uint64_t SoundOutput::Reset() {
    std::deque<Queued> dropped;
    uint64_t taken = 0;
    {
        std::lock_guard lock(m_queueLock);
        dropped.swap(m_queue);
        // With 10000 bytes written and 6000 consumed, 6000 is returned and is also where the next
        // Write starts.
        m_written = m_consumed;  // what was dropped never plays
        taken = m_consumed;
    }
    // Called after the lock is released, so that the handler may call Write, which takes it.
    if (m_done) {
        for (const Queued& q : dropped) {
            m_done(q.index);
        }
    }
    return taken;
}

void SoundOutput::Close() {
    if (m_device != 0) {
        // Stop the callback before the queue's memory can go away.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    Reset();
    m_sampleRate = 0;
}

void SoundOutput::SetVolume(uint32_t volume) {
    m_volume.store(volume);
}

void SDLCALL SoundOutput::Callback(void* userdata, Uint8* stream, int length) {
    static_cast<SoundOutput*>(userdata)->Fill(stream, length);
}

void SoundOutput::Fill(Uint8* stream, int length) {
    size_t filled = 0;
    const size_t wanted = static_cast<size_t>(length);
    int finished[8];
    int finishedCount = 0;
    const int64_t now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    {
        std::lock_guard lock(m_queueLock);
        const uint64_t start = m_consumed;
        // One take may span several buffers. It also ends after 8 finished ones, as `finished`
        // holds no more; what is left waits for the next take.
        while (filled < wanted && !m_queue.empty() && finishedCount < 8) {
            Queued& q = m_queue.front();
            const size_t take = std::min(wanted - filled, q.bytes - q.played);
            std::memcpy(stream + filled, q.data + q.played, take);
            filled += take;
            q.played += take;
            if (q.played == q.bytes) {
                finished[finishedCount++] = q.index;
                m_queue.pop_front();
            }
        }
        m_consumed += filled;
        m_takeSeq.fetch_add(1);
        m_takeStart = start;
        m_takeBytes = static_cast<uint32_t>(filled);
        m_takeFull = filled == wanted;
        m_take_us = now_us;
        m_takeSeq.fetch_add(1);
    }
    std::memset(stream + filled, 0, wanted - filled);  // silence when nothing is queued

    // Only the low 16 bits count; 0xFFFF leaves the samples as they are.
    const uint32_t level = m_volume.load() & 0xFFFF;
    if (level != 0xFFFF) {
        // Scale the 16-bit samples; the stream may be unaligned, so go byte-wise.
        for (size_t i = 0; i + 1 < filled; i += 2) {
            const int16_t s = static_cast<int16_t>(stream[i] | (stream[i + 1] << 8));
            const int16_t scaled = static_cast<int16_t>((static_cast<int32_t>(s) * level) / 0xFFFF);
            stream[i] = static_cast<uint8_t>(scaled & 0xFF);
            stream[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
        }
    }
    if (m_done) {
        for (int i = 0; i < finishedCount; ++i) {
            m_done(finished[i]);
        }
    }
}

}  // namespace kestro
