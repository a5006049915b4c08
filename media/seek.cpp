/*
 * Moves the read positions of a recording store when playback jumps. The video position is either
 * given by the caller or found by walking the stored samples and counting those of channel 0. A
 * frame number then places the sound, sensor and text indices by their stamps, so the frame
 * counter must be updated before the arrays that follow it. Stamps are taken to rise with the
 * index, which makes the first match of a scan the nearest one.
 */
#include "media/seek.h"

#include <vector>

namespace kestro {

namespace {

int32_t Stamp(const SoundChunkStore& e) {
    return e.frame;
}
int32_t Stamp(const SensorRecordStore& e) {
    return e.stamp;
}
int32_t Stamp(const TextRecordStore& e) {
    return e.stamp;
}

// From index 0 upward, the first entry stamped at or after `frame`; none -> the last.
template <class T>
void FollowFromStart(const std::vector<T>& entries, int32_t& index, int32_t frame) {
    if (entries.empty()) {
        return;
    }
    const int32_t count = static_cast<int32_t>(entries.size());
    // The old index is ignored, so this serves jumps in both directions. With stamps 0, 3, 6,
    // frame 4 gives index 2, and so does frame 9, which is past them all.
    for (int32_t i = 0; i < count; ++i) {
        if (Stamp(entries[i]) >= frame) {
            index = i;
            return;
        }
    }
    index = count - 1;
}

// From the current index upward, the first entry stamped at or after `frame`.
template <class T>
void FollowForward(const std::vector<T>& entries, int32_t& index, int32_t frame) {
    const int32_t count = static_cast<int32_t>(entries.size());
    // An index at or past the end is left there, not pulled back to the last entry.
    if (count == 0 || index >= count) {
        return;
    }
    for (int32_t i = std::max(index, 0); i < count; ++i) {
        if (Stamp(entries[i]) >= frame) {
            index = i;
            return;
        }
    }
    index = count - 1;
}

// From the current index downward, the first entry stamped at or before `frame`.
template <class T>
void FollowBack(const std::vector<T>& entries, int32_t& index, int32_t frame) {
    const int32_t count = static_cast<int32_t>(entries.size());
    if (count == 0 || index >= count) {
        return;
    }
    for (int32_t i = index; i >= 0; --i) {
        if (Stamp(entries[i]) <= frame) {
            index = i;
            return;
        }
    }
    index = 0;
}

}  // namespace

void SeekToFrame(RecordingStore& store, VideoPosition& video, int frame) {
    if (!store.video.empty()) {
        const int32_t count = static_cast<int32_t>(store.video.size());
        int32_t j = 0;
        bool found = false;
        for (int32_t i = 0; i < count; ++i) {
            if (store.video[i].channel != 0) {
                continue;
            }
            ++j;
            // j counts from 1 and includes the current sample: with key samples at counts 1, 31
            // and 61, frame 32 lands on the one at 61, and the frame counter becomes 61.
            if (j >= frame && store.video[i].key) {
                video.readIndex = i;
                found = true;
                break;
            }
        }
        if (!found) {
            video.readIndex = count - 1;
        }
        ++video.serial;
        store.m_frameCounter = j;
    }
    FollowFromStart(store.pcm, store.m_audioReadIndex, store.m_frameCounter);
    FollowFromStart(store.sensors, store.m_sensorReadIndex, store.m_frameCounter);
    FollowFromStart(store.texts, store.m_textReadIndex, store.m_frameCounter);
}

void SeekToKeySample(RecordingStore& store, VideoPosition& video, int32_t readIndex,
                     int32_t keyFrame, int32_t followFrame) {
    // The index is taken as given, without a search or range check. Video restarts at the key
    // sample while the rest resumes at followFrame: with keyFrame 60 and followFrame 75, text
    // stamps 0, 30, 60, 90 lead to index 3.
    video.readIndex = readIndex;
    ++video.serial;
    store.m_frameCounter = keyFrame;
    FollowFromStart(store.pcm, store.m_audioReadIndex, followFrame);
    FollowTelemetry(store, followFrame);
}

void FollowTelemetry(RecordingStore& store, int32_t frame) {
    FollowFromStart(store.sensors, store.m_sensorReadIndex, frame);
    FollowFromStart(store.texts, store.m_textReadIndex, frame);
}

void SkipKeyFrames(RecordingStore& store, VideoPosition& video, bool forward, int n) {
    const int32_t count = static_cast<int32_t>(store.video.size());
    // Once the read index has run past the last sample, neither direction moves the video
    // position, the serial or the frame counter.
    const bool videoInRange = count > 0 && video.readIndex < count;
    if (forward) {
        if (videoInRange) {
            int32_t passed = 0;
            int keys = 0;
            bool found = false;
            for (int32_t i = std::max(video.readIndex, 0); i < count; ++i) {
                const VideoSampleStore& e = store.video[i];
                if (e.channel != 0) {
                    continue;
                }
                ++passed;
                // The sample at the read index counts too, and n must be at least 1, as 0 never
                // matches. With one channel, index and counter 10 and the next key at 30, n = 1
                // passes 21 samples and the counter becomes 31.
                if (e.key && ++keys == n) {
                    video.readIndex = i;
                    found = true;
                    break;
                }
            }
            if (!found) {
                video.readIndex = count - 1;
            }
            ++video.serial;
            store.m_frameCounter += passed;
        }
        FollowForward(store.pcm, store.m_audioReadIndex, store.m_frameCounter);
        FollowForward(store.sensors, store.m_sensorReadIndex, store.m_frameCounter);
        FollowForward(store.texts, store.m_textReadIndex, store.m_frameCounter);
        return;
    }
    if (videoInRange) {
        int32_t passed = 0;
        int keys = 0;
        bool found = false;
        int32_t lastKeyIndex = 0;
        int32_t lastKeyPassed = 0;
        for (int32_t i = video.readIndex; i >= 0; --i) {
            const VideoSampleStore& e = store.video[i];
            if (e.channel != 0) {
                continue;
            }
            ++passed;
            if (e.key) {
                lastKeyIndex = i;
                lastKeyPassed = passed;
                if (++keys == n) {
                    video.readIndex = i;
                    found = true;
                    break;
                }
            }
        }
        // With fewer than n key samples, the earliest one seen is used, together with the count up
        // to it. If there was none, the index becomes 0 and the counter is unchanged.
        if (!found) {
            video.readIndex = lastKeyIndex;
            passed = lastKeyPassed;
        }
        ++video.serial;
        // The starting sample is counted as well: going from index and counter 45 back to a key at
        // 0 passes 46 samples, and the result is held at 0.
        store.m_frameCounter = std::max(store.m_frameCounter - passed, 0);
    }
    FollowBack(store.pcm, store.m_audioReadIndex, store.m_frameCounter);
    FollowBack(store.sensors, store.m_sensorReadIndex, store.m_frameCounter);
    FollowBack(store.texts, store.m_textReadIndex, store.m_frameCounter);
}

}  // namespace kestro
