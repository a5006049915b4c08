/*
 * Answers questions about the two recordings held in memory and swaps the side one in for the one
 * playing. SoughtKeyStored and TakeNextLocked take no lock themselves and rely on the caller
 * holding it, while the telemetry accessors lock for each call. Those return copies, which stay
 * usable after a later append or swap.
 */
#include "media/playback_store.h"

#include <algorithm>
#include <utility>

namespace kestro {

// `scanned` and `counted` live in the seek, so each call looks only at samples added since the
// last. A hit advances neither, so asking again finds the same sample.
bool PlaybackStore::SoughtKeyStored(QueuedSeek& sought) const {
    const auto count = static_cast<int32_t>(next.video.size());
    for (; sought.scanned < count; ++sought.scanned) {
        const VideoSampleStore& sample = next.video[sought.scanned];
        if (sample.channel != 0) {
            continue;
        }
        // `counted` is the number of channel-0 samples before this one. For frame 100, a key
        // sample with 98 before it is passed over, one with 99 is taken.
        if (sought.counted + 1 >= sought.frame && sample.key) {
            return true;
        }
        ++sought.counted;
    }
    return false;
}

bool PlaybackStore::TakeNextLocked(bool whileRead, bool& wait, Left& left) {
    wait = nextState == NextState::Reading;
    if (nextState != NextState::Ready && !(whileRead && wait)) {
        return false;
    }
    left = Left{};
    if (wait) {
        // Taken while the side reader still reads it: the reader goes on into `current`.
        nextTaken = true;
        growing = true;
        wait = false;
        left.takenWhileRead = true;
    }
    // Measured before the swap, while `current` is still the recording left.
    left.frames = StoredFrames(current);
    left.chunks = static_cast<int32_t>(current.pcm.size());
    const int32_t audioIndex = current.m_audioReadIndex;
    std::swap(current, next);
    next.Clear();
    nextState = NextState::None;
    current.m_frameCounter = 0;
    // Chunks beyond the recording left belong to the new one: index 512 after 500 chunks goes on
    // at 12, index 480 starts at 0.
    current.m_audioReadIndex = std::max(audioIndex - left.chunks, 0);
    return true;
}

PlaybackStore::SensorRead PlaybackStore::SensorAtReadIndex() {
    std::lock_guard guard(lock);
    SensorRead read;
    read.index = current.m_sensorReadIndex;
    read.count = current.sensors.size();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (read.index >= 0 && static_cast<size_t>(read.index) < read.count) {
        read.record = current.sensors[static_cast<size_t>(read.index)];
    }
    return read;
}

PlaybackStore::TextRead PlaybackStore::TextAtReadIndex() {
    std::lock_guard guard(lock);
    TextRead read;
    read.index = current.m_textReadIndex;
    if (read.index >= 0 && static_cast<size_t>(read.index) < current.texts.size()) {
        read.record = current.texts[static_cast<size_t>(read.index)];
    }
    return read;
}

std::optional<SensorRecordStore> PlaybackStore::SensorAt(int32_t index) {
    std::lock_guard guard(lock);
    if (index < 0 || static_cast<size_t>(index) >= current.sensors.size()) {
        return std::nullopt;
    }
    return current.sensors[static_cast<size_t>(index)];
}

std::optional<std::string> PlaybackStore::TextAt(int32_t index) {
    std::lock_guard guard(lock);
    if (index < 0 || static_cast<size_t>(index) >= current.texts.size()) {
        return std::nullopt;
    }
    return current.texts[static_cast<size_t>(index)].text;
}

int32_t PlaybackStore::sensorReadIndex() {
    std::lock_guard guard(lock);
    return current.m_sensorReadIndex;
}

int32_t PlaybackStore::textReadIndex() {
    std::lock_guard guard(lock);
    return current.m_textReadIndex;
}

void PlaybackStore::SetSensorReadIndex(int32_t index) {
    std::lock_guard guard(lock);
    current.m_sensorReadIndex = index;
}

void PlaybackStore::SetTextReadIndex(int32_t index) {
    std::lock_guard guard(lock);
    current.m_textReadIndex = index;
}

}  // namespace kestro
