// Repositioning of the read positions in the recording store (seeks and skips). The
// caller holds the store lock.
#pragma once

#include <cstdint>

#include "media/recording_store.h"

namespace kestro {

// Read position of the video samples and the key-sample hold of channel 1.
struct VideoPosition {
    int32_t readIndex = 0;
    bool waitForKeyFrame = false;
};

// Positions video at the first channel-0 key sample at or after the `frame`-th channel-0
// sample (counted from 1) and sets the frame counter to that sample's count; the other
// arrays follow the frame counter.
void SeekToFrame(RecordingStore& store, VideoPosition& video, int frame);

// Moves `n` channel-0 key samples (one key sample is one second) forward or back; the
// other arrays follow the frame counter.
void SkipKeyFrames(RecordingStore& store, VideoPosition& video, bool forward, int n);

}  // namespace kestro
