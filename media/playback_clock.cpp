/*
 * Turns the sound device's played byte position into recording frames and steers a wall clock
 * towards them. ChunkStartFrame places stored chunks on the timeline, SoundTimeline maps stream
 * bytes to those frames, and PlaybackClock::Now blends the resulting reading into its own running
 * position. Now stores a new base when sound is given, so readings must be taken in time order.
 * DueTime_us then converts a frame's distance from such a reading into a time.
 */
#include "media/playback_clock.h"

#include <algorithm>

#include "media/pacing.h"

namespace kestro {

double ChunkFrames(int sampleRate, int frameRate) {
    const int rate = sampleRate > 0 ? sampleRate : 44100;
    const int fps = frameRate > 0 ? frameRate : kFallbackFrameRate;
    return static_cast<double>(kAudioChunkBytes) / (2.0 * rate) * fps;
}

// A stamp marks a chunk's end, so (j + 1) chunk lengths are taken off to get the timeline's
// origin, and the mean origin is moved on by `index` lengths. With no chunks the origin is 0.
double ChunkStartFrame(std::span<const SoundChunkStore> chunks, size_t index, double chunkFrames) {
    if (chunks.empty()) {
        return static_cast<double>(index) * chunkFrames;
    }
    constexpr size_t kWindow = 16;
    const size_t first = index > kWindow ? index - kWindow : 0;
    const size_t last = std::min(chunks.size() - 1, index + kWindow);
    double sum = 0;
    size_t n = 0;
    // An index far past the end still averages one stamp: with 20 chunks and index 100, last is 19
    // and first drops from 84 to 19, so n is never 0.
    for (size_t j = std::min(first, last); j <= last; ++j) {
        sum += chunks[j].frame - static_cast<double>(j + 1) * chunkFrames;
        ++n;
    }
    return sum / static_cast<double>(n) + static_cast<double>(index) * chunkFrames;
}

void SoundTimeline::Queued(uint64_t streamStart, uint32_t bytes, double startFrame,
                           int32_t chunkIndex, uint32_t chunkOffset) {
    // When full, the oldest entry is dropped, which keeps the array in queue order for Last and
    // the searches.
    if (m_count == kEntries) {
        std::copy(m_entries + 1, m_entries + kEntries, m_entries);
        --m_count;
    }
    m_entries[m_count++] = Entry{streamStart, bytes, startFrame, chunkIndex, chunkOffset};
}

std::optional<double> SoundTimeline::FrameAt(double played, double bytesPerFrame) const {
    for (int i = 0; i < m_count; ++i) {
        const Entry& e = m_entries[i];
        const double offset = played - static_cast<double>(e.streamStart);
        // The end counts as inside, so a position exactly at the end of the last chunk still gives
        // a frame; ChunkAt excludes it, as that chunk has no byte left to play.
        if (offset >= 0 && offset <= e.bytes) {
            return e.startFrame + offset / bytesPerFrame;
        }
    }
    return std::nullopt;
}

bool SoundTimeline::ChunkAt(double played, int32_t& chunkIndex, uint32_t& playedBytes) const {
    for (int i = 0; i < m_count; ++i) {
        const Entry& e = m_entries[i];
        const double offset = played - static_cast<double>(e.streamStart);
        if (offset >= 0 && offset < e.bytes && e.chunkIndex >= 0) {
            chunkIndex = e.chunkIndex;
            playedBytes = e.chunkOffset + static_cast<uint32_t>(offset);
            return true;
        }
    }
    return false;
}

bool SoundTimeline::Last(int32_t& chunkIndex, double& endFrame, double bytesPerFrame) const {
    if (m_count == 0) {
        return false;
    }
    const Entry& e = m_entries[m_count - 1];
    chunkIndex = e.chunkIndex;
    endFrame = e.startFrame + e.bytes / bytesPerFrame;
    return true;
}

void PlaybackClock::SetRate(int frameRate, int speedExponent, int64_t now_us) {
    // Read before the period changes: one second after base 0 at 30 fps is frame 30, but would
    // read as 60 with the period already halved.
    const double frame = WallFrame(now_us);
    const int fps = frameRate > 0 ? frameRate : kFallbackFrameRate;
    m_period_us = 1e6 / fps;
    if (speedExponent < 0) {
        m_period_us *= static_cast<double>(1 << -speedExponent);
    } else if (speedExponent > 0) {
        m_period_us /= static_cast<double>(1 << speedExponent);
    }
    Rebase(frame, now_us);
}

void PlaybackClock::Rebase(double frame, int64_t now_us) {
    m_baseFrame = frame;
    m_base_us = now_us;
    // Makes the next sound reading snap instead of being pulled in gradually.
    m_soundLast = false;
    m_rate = 1;
    m_nominalFrame = frame;
    m_nominal_us = now_us;
}

void PlaybackClock::RestartWithoutSound(double frame, int64_t now_us) {
    m_baseFrame = frame;
    m_base_us = now_us;
    m_soundLast = false;
    m_rate = 1;
}

double PlaybackClock::WallFrame(int64_t now_us) const {
    return m_baseFrame + static_cast<double>(now_us - m_base_us) * m_rate / m_period_us;
}

double PlaybackClock::Now(int64_t now_us, std::optional<double> soundFrame) {
    if (!soundFrame) {
        // Without sound the wall clock is the nominal one too.
        m_soundLast = false;
        m_nominalFrame = WallFrame(now_us);
        m_nominal_us = now_us;
        return m_nominalFrame;
    }
    const double wall = WallFrame(now_us);
    const double difference = *soundFrame - wall;
    // With the wall at 100, a reading of 101 moves the clock to 100.1 and raises the rate by
    // 0.002; a reading of 102 is taken whole, leaving the rate alone.
    const bool snap =
        !m_soundLast || difference > kSoundSnapFrames || difference < -kSoundSnapFrames;
    double frame = 0;
    if (snap) {
        frame = *soundFrame;
    } else {
        frame = wall + kSoundPull * difference;
        m_rate = std::clamp(m_rate + kSoundRatePull * difference, 1 - kSoundRateRange,
                            1 + kSoundRateRange);
    }
    // The nominal clock at `now_us`, moved towards the sound's by at most kNominalFollow of
    // the frames passed since it was last read.
    const double passed = static_cast<double>(now_us - m_nominal_us) / m_period_us;
    double nominal = m_nominalFrame + passed;
    // Clamped at 0 so that a time earlier than the last reading cannot swap the bounds of the
    // clamp below.
    const double follow = kNominalFollow * std::max(passed, 0.0);
    nominal += std::clamp(frame - nominal, -follow, follow);
    m_nominalFrame = nominal;
    m_nominal_us = now_us;
    const double leash = static_cast<double>(kSoundLeash_us) / m_period_us;
    // Checked after a snap too, so no reading escapes it. At 30 fps the leash is 15 frames.
    if (frame > nominal + leash || frame < nominal - leash) {
        frame = std::clamp(frame, nominal - leash, nominal + leash);
        m_rate = 1;
        m_soundOutOfStep = true;
    }
    m_baseFrame = frame;
    m_base_us = now_us;
    m_soundLast = true;
    return m_baseFrame;
}

int64_t PlaybackClock::DueTime_us(double frame, double clockFrame, int64_t now_us) const {
    // Inverse of WallFrame, hence the division by the steered rate; a frame already passed gives a
    // time before `now_us`.
    return now_us + static_cast<int64_t>((frame - clockFrame) * m_period_us / m_rate);
}

}  // namespace kestro
