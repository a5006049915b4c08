#include "media/audio_output.h"

#include <sys/stat.h>

#include <cstring>

namespace kestro {

AudioOutput::AudioOutput(EngineState& state, RecordingStore& store, std::mutex& storeLock)
    : m_state(state), m_store(store), m_storeLock(storeLock) {}

AudioOutput::~AudioOutput() {
    CloseAudioOutput();
}

int AudioOutput::ChooseSampleRate(bool cardKnown, const std::string& driveRoot) {
    if (!cardKnown) {
        return kCardSampleRate;
    }
    // The root text ends in "/", so the file is the root followed by its name.
    const std::string menu = driveRoot + "menu.cfg";
    struct stat st {};
    return ::stat(menu.c_str(), &st) == 0 ? kMenuCfgSampleRate : kCardSampleRate;
}

int AudioOutput::OpenAudioOutput(bool cardKnown, const std::string& driveRoot) {
    const int rate = ChooseSampleRate(cardKnown, driveRoot);
    // The feeder holds the store lock while it fills the ring and queues it: under it the
    // device is closed (its callback has returned when Close does), the ring cleared and the
    // device opened again, so a feeder still running never sees half of it.
    std::lock_guard lock(m_storeLock);
    m_waveOut.Close();
    m_audioRing.fill(0);
    m_ringWriteIndex = 0;
    m_waveOut.Open(rate, [this](int) { OnBufferDone(); });
    return rate;
}

void AudioOutput::CloseAudioOutput() {
    std::lock_guard lock(m_storeLock);
    m_waveOut.Close();
}

void AudioOutput::OnBufferDone() {
    int free = m_freeBuffers.load();
    while (free < kAudioRingBuffers && !m_freeBuffers.compare_exchange_weak(free, free + 1)) {
    }
    m_audioSemaphore.Release();
}

void AudioOutput::OnAudioStart() {
    {
        // Buffers of the previous recording still queued would be overwritten below: drop
        // them.
        std::lock_guard lock(m_storeLock);
        m_waveOut.Reset();
        m_ringWriteIndex = 0;
    }
    m_freeBuffers = kAudioRingBuffers;
    FeedAudio();
}

void AudioOutput::FeedAudio() {
    if (!m_state.m_playbackRunning || m_state.m_paused || m_state.m_speedExponent != 0) {
        return;  // sound plays at normal speed only
    }
    std::lock_guard lock(m_storeLock);
    const int count = static_cast<int>(m_store.pcm.size());
    if (m_freeBuffers <= 0 || count <= 0 || m_store.m_audioReadIndex >= count) {
        return;
    }
    if (m_audioResyncPending) {
        const int target = m_audioResyncTarget;
        if (target != m_store.m_audioReadIndex && target <= count) {
            m_store.m_audioReadIndex = target;
            m_audioResyncPending = false;
        }
    }
    int rounds = std::min(count - m_store.m_audioReadIndex, m_freeBuffers.load());
    while (rounds-- > 0 && m_store.m_audioReadIndex < count) {
        const SoundChunkStore& chunk = m_store.pcm[m_store.m_audioReadIndex];
        uint8_t* buffer = m_audioRing.data() + m_ringWriteIndex * kAudioChunkBytes;
        std::memcpy(buffer, m_store.ChunkBytes(chunk), kAudioChunkBytes);
        m_waveOut.Write(m_ringWriteIndex, buffer, kAudioChunkBytes);
        m_ringWriteIndex = (m_ringWriteIndex + 1) % kAudioRingBuffers;
        ++m_store.m_audioReadIndex;
        --m_freeBuffers;
    }
}

}  // namespace kestro
