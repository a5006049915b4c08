#include "media/audio_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace kestro {

namespace {

// The timeline's chunk number of silence queued between a recording and the chained one.
constexpr int32_t kSilenceChunk = -2;

}  // namespace

AudioOutput::AudioOutput(EngineState& state, RecordingStore& store, std::mutex& storeLock)
    : m_state(state), m_store(store), m_storeLock(storeLock) {}

AudioOutput::~AudioOutput() {
    // The owner cleared the run flag (its teardown): the feeder ends at its next look.
    JoinFeeder();
    CloseAudioOutput();
}

void AudioOutput::StartFeeder() {
    m_feederExists = true;
    m_feeder = std::thread(&AudioOutput::FeederThread, this);
}

void AudioOutput::JoinFeeder() {
    if (m_feeder.joinable()) {
        WakeFeeder();  // it ends at its next look at the run flag
        m_feeder.join();
    }
}

void AudioOutput::JoinFeederIfEnded() {
    if (!m_feederExists && m_feeder.joinable()) {
        m_feeder.join();
    }
}

void AudioOutput::FeederThread() {
    try {
        while (m_state.m_playbackRunning) {
            if (m_audioSemaphore.WaitFor(std::chrono::milliseconds(500)) &&
                m_state.m_playbackRunning) {
                FeedAudio();
            }
        }
    } catch (const std::exception&) {
        // Out of memory for the device's queue: the sound stops, the pictures go on.
    }
    m_feederExists = false;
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
    m_cardRate = rate;
    // The feeder holds the store lock while it fills the ring and queues it: under it the
    // device is closed (its callback has returned when Close does), the ring cleared and the
    // device opened again, so a feeder still running never sees half of it.
    std::lock_guard lock(m_storeLock);
    ReopenLocked(rate);
    return rate;
}

int AudioOutput::OpenForRecording(int declaredRate) {
    const int rate = RateForRecording(declaredRate);
    std::lock_guard lock(m_storeLock);
    if (!m_waveOut.isOpen() || m_waveOut.sampleRate() != rate) {
        ReopenLocked(rate);
    }
    return rate;
}

bool AudioOutput::ReopenLocked(int rate) {
    m_waveOut.Close();
    m_audioRing.fill(0);
    m_ringWriteIndex = 0;
    m_timeline.Clear();
    return m_waveOut.Open(rate, [this](int) { OnBufferDone(); });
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
        ClearQueue(false);
        m_ringWriteIndex = 0;
        m_seekOnOpen = false;
    }
    m_freeBuffers = kAudioRingBuffers;
    FeedAudio();
}

int32_t AudioOutput::ChunkCount() const {
    const size_t chained = m_chain ? m_chain->pcm.size() : 0;
    return static_cast<int32_t>(m_store.pcm.size() + chained);
}

const SoundChunkStore& AudioOutput::Chunk(int32_t index, const RecordingStore*& owner) const {
    const auto own = static_cast<int32_t>(m_store.pcm.size());
    if (index < own || !m_chain) {
        owner = &m_store;
        return m_store.pcm[static_cast<size_t>(index)];
    }
    owner = m_chain;
    return m_chain->pcm[static_cast<size_t>(index - own)];
}

double AudioOutput::ChunkStart(int32_t index, double chunkFrames) const {
    const auto own = static_cast<int32_t>(m_store.pcm.size());
    if (index < own || !m_chain) {
        return m_frameBase + ChunkStartFrame(m_store.pcm, static_cast<size_t>(index), chunkFrames);
    }
    return m_frameBase + m_chainFrames +
           ChunkStartFrame(m_chain->pcm, static_cast<size_t>(index - own), chunkFrames);
}

int32_t AudioOutput::ChunkAtFrame(double frame, double chunkFrames) const {
    // Chunk starts grow with their index: the first chunk that ends after `frame`.
    int32_t low = 0;
    int32_t high = ChunkCount();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (ChunkStart(middle, chunkFrames) + chunkFrames <= frame) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void AudioOutput::FeedAudio() {
    if (!m_state.m_playbackRunning || m_state.m_paused || m_state.m_speedExponent != 0) {
        return;  // sound plays at normal speed only
    }
    std::lock_guard lock(m_storeLock);
    // A trip's next recording, once chained, goes on right after the store's last chunk.
    const int count = ChunkCount();
    const auto own = static_cast<int32_t>(m_store.pcm.size());
    if (!m_gateOpen || m_freeBuffers <= 0 || count <= 0 || m_store.m_audioReadIndex >= count) {
        return;
    }
    if (m_audioResyncPending) {
        const int target = m_audioResyncTarget;
        if (target != m_store.m_audioReadIndex && target <= count) {
            m_store.m_audioReadIndex = target;
            m_audioResyncPending = false;
        }
    }
    const double bytesPerFrame = 2.0 * std::max(m_waveOut.sampleRate(), 1) / m_frameRate;
    const double chunkFrames = kAudioChunkBytes / bytesPerFrame;
    if (m_alignFrame >= 0 && m_store.m_audioReadIndex < count) {
        // After a jump the chunk to play may begin a little before the first picture shown:
        // the sound starts at that picture's frame within it.
        const double start = ChunkStart(m_store.m_audioReadIndex, chunkFrames);
        if (m_alignFrame > start) {
            const double skip = std::min((m_alignFrame - start) * bytesPerFrame,
                                         static_cast<double>(kAudioChunkBytes - 2));
            m_resumeBytes = static_cast<uint32_t>(skip) & ~1u;
        }
    }
    m_alignFrame = -1;
    int rounds = m_freeBuffers.load();  // the loop ends with the chunks too
    while (rounds-- > 0 && m_store.m_audioReadIndex < count) {
        const int32_t index = m_store.m_audioReadIndex;
        const RecordingStore* owner = nullptr;
        const SoundChunkStore& chunk = Chunk(index, owner);
        // After a hold the chunk resumes at the byte where it stopped.
        uint32_t skip = std::exchange(m_resumeBytes, 0u);
        // A chunk right after the one queued before goes on from where that one ends; any
        // other starts where its stamps place it.
        int32_t lastIndex = -1;
        double lastEnd = 0;
        const bool queued = m_timeline.Last(lastIndex, lastEnd, bytesPerFrame);
        bool follows = queued && lastIndex == index - 1;
        uint32_t silence = 0;
        if (queued && skip == 0 && owner != &m_store && index == own &&
            (follows || lastIndex == kSilenceChunk)) {
            // The first chunk of a chained recording. A recording's sound is seldom exactly
            // as long as its pictures (the last incomplete chunk is not stored): its stamps
            // place it a little after the sound before it ends, or a little before. Within a
            // chunk, the difference is filled with silence or left out of the chunk's start,
            // so the sound and the clock run on without a jump and each recording's sound
            // stays with its pictures; farther, it starts where its stamps place it.
            const double gap = (ChunkStart(index, chunkFrames) - lastEnd) * bytesPerFrame;
            follows = std::fabs(gap) <= kAudioChunkBytes - 2;
            if (follows && gap >= 2) {
                silence = static_cast<uint32_t>(gap) & ~1u;
            } else if (follows && gap <= -2) {
                skip = static_cast<uint32_t>(-gap) & ~1u;
            }
        }
        uint8_t* buffer = m_audioRing.data() + m_ringWriteIndex * kAudioChunkBytes;
        uint32_t bytes = 0;
        if (silence > 0) {
            bytes = silence;
            std::memset(buffer, 0, bytes);
        } else {
            bytes = kAudioChunkBytes - skip;
            std::memcpy(buffer, owner->ChunkBytes(chunk) + skip, bytes);
        }
        uint64_t streamStart = 0;
        if (m_waveOut.Write(m_ringWriteIndex, buffer, bytes, &streamStart)) {
            const double startFrame =
                follows ? lastEnd : ChunkStart(index, chunkFrames) + skip / bytesPerFrame;
            m_timeline.Queued(streamStart, bytes, startFrame, silence > 0 ? kSilenceChunk : index,
                              silence > 0 ? 0 : skip);
        }
        m_ringWriteIndex = (m_ringWriteIndex + 1) % kAudioRingBuffers;
        if (silence == 0) {
            ++m_store.m_audioReadIndex;  // after silence, the chunk goes into the next buffer
        }
        --m_freeBuffers;
    }
}

void AudioOutput::ChainNextLocked(const RecordingStore* next, int32_t currentFrames) {
    m_chain = next;
    m_chainFrames = next ? currentFrames : 0;
}

void AudioOutput::NextRecordingLocked(int32_t previousChunks) {
    m_timeline.ShiftChunks(-previousChunks);
    m_frameBase += m_chainFrames;
    m_chain = nullptr;
    m_chainFrames = 0;
}

void AudioOutput::ResetFrameBase() {
    std::lock_guard lock(m_storeLock);
    m_frameBase = 0;
    m_chain = nullptr;
    m_chainFrames = 0;
}

void AudioOutput::SetFrameRate(int frameRate) {
    std::lock_guard lock(m_storeLock);
    m_frameRate = frameRate > 0 ? frameRate : 30;
}

std::optional<double> AudioOutput::PlayedFrame(int64_t now_us) {
    std::lock_guard lock(m_storeLock);
    if (!m_waveOut.isOpen()) {
        return std::nullopt;
    }
    const std::optional<double> played = m_waveOut.PlayedPosition(now_us);
    if (!played) {
        return std::nullopt;
    }
    return m_timeline.FrameAt(*played, 2.0 * std::max(m_waveOut.sampleRate(), 1) / m_frameRate);
}

void AudioOutput::ClearQueue(bool closeGate) {
    m_waveOut.Reset();
    m_timeline.Clear();
    if (closeGate) {
        m_gateOpen = false;
        ++m_gateGeneration;
    }
}

uint32_t AudioOutput::CloseSoundGate() {
    std::lock_guard lock(m_storeLock);
    m_gateOpen = false;
    return ++m_gateGeneration;
}

uint32_t AudioOutput::soundGate() {
    std::lock_guard lock(m_storeLock);
    return m_gateGeneration;
}

void AudioOutput::OpenSoundGate(uint32_t generation, double frame) {
    {
        std::lock_guard lock(m_storeLock);
        if (m_gateOpen || generation != m_gateGeneration) {
            return;
        }
        m_gateOpen = true;
        if (std::exchange(m_alignOnOpen, false)) {
            m_alignFrame = frame;  // FeedAudio starts the sound at it
        }
        if (std::exchange(m_seekOnOpen, false)) {
            m_store.m_audioReadIndex =
                ChunkAtFrame(frame, ChunkFrames(m_waveOut.sampleRate(), m_frameRate));
        }
    }
    FeedAudio();
}

void AudioOutput::Hold() {
    std::lock_guard lock(m_storeLock);
    // What the callback has taken plays on from the device's buffer; the sound resumes with
    // the first byte it has not taken.
    const uint64_t taken = m_waveOut.Reset();
    int32_t index = -1;
    uint32_t played = 0;
    const bool within = m_timeline.ChunkAt(static_cast<double>(taken), index, played);
    ClearQueue(true);
    m_resumeBytes = 0;
    m_alignOnOpen = false;
    m_seekOnOpen = false;
    m_alignFrame = -1;
    if (within && index >= 0 && index < ChunkCount()) {
        m_store.m_audioReadIndex = index;
        m_resumeBytes = played & ~1u;  // whole 16-bit samples
    }
}

void AudioOutput::DropQueued() {
    std::lock_guard lock(m_storeLock);
    ClearQueue(true);
    m_resumeBytes = 0;
    m_alignOnOpen = true;
    m_seekOnOpen = false;
    m_alignFrame = -1;
}

void AudioOutput::Realign() {
    std::lock_guard lock(m_storeLock);
    ClearQueue(true);
    m_resumeBytes = 0;
    m_alignOnOpen = true;
    m_seekOnOpen = true;
    m_alignFrame = -1;
}

int AudioOutput::ResyncTargetFor(int32_t frames) const {
    const int count = static_cast<int>(m_store.pcm.size());
    for (int i = 0; i < count; ++i) {
        if (m_store.pcm[i].frame >= frames) {
            return i;
        }
    }
    const double chunkFrames = ChunkFrames(m_waveOut.sampleRate(), m_frameRate);
    const int32_t lastStamp = count > 0 ? m_store.pcm[count - 1].frame : 0;
    return count + static_cast<int>(std::ceil((frames - lastStamp) / chunkFrames));
}

}  // namespace kestro
