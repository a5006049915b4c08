// Repositioning of the read positions in the recording store (seeks and skips). The
// caller holds the store lock.
#pragma once

#include <cstdint>

#include "media/recording_store.h"

namespace kestro {

// Read position of the video samples and its seek serial. Every repositioning of the read
// index takes the next serial; each sample copied out of the store carries the serial it
// was copied under, so the decoder knows which samples and pictures come from before a
// jump (they are dropped) and when to start its channels afresh at a key sample.
struct VideoPosition {
    int32_t readIndex = 0;
    uint32_t serial = 0;
};

// Positions video at the first channel-0 key sample at or after the `frame`-th channel-0
// sample (counted from 1) and sets the frame counter to that sample's count; the other
// arrays follow the frame counter. A store with video takes the next serial.
void SeekToFrame(RecordingStore& store, VideoPosition& video, int frame);

// Positions video at store index `readIndex` (a channel-0 key sample whose frame number is
// `keyFrame`), with the next serial; the frame counter becomes `keyFrame` and the other
// arrays follow `followFrame` (where playing goes on after frame steps).
void SeekToKeySample(RecordingStore& store, VideoPosition& video, int32_t readIndex,
                     int32_t keyFrame, int32_t followFrame);

// The sensor and text read positions follow `frame` (a frame step shows it).
void FollowTelemetry(RecordingStore& store, int32_t frame);

// Moves `n` channel-0 key samples (one key sample is one second) forward or back; the
// other arrays follow the frame counter. The next serial is taken when the read index was
// inside the stored video (and so was moved).
void SkipKeyFrames(RecordingStore& store, VideoPosition& video, bool forward, int n);

}  // namespace kestro
