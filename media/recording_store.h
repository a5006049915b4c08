// The recording being played, held in memory: every video sample, the sound in 8192-byte
// chunks, the G-sensor readings and the text records, stamped in channel-0 frames.
//
// The store has no lock of its own: the playback engine guards it, its counts and its
// read indices with `m_storeLock`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/demux.h"

namespace kestro {

// One stored video sample.
struct VideoSampleStore {
    uint8_t channel = 0;
    uint8_t key = 0;
    uint32_t size = 0;
    // The channel-0 frame the sample belongs to: a channel-0 sample's own number (from 0),
    // for the other channels that of the channel-0 sample before them.
    int32_t frame = 0;
    std::unique_ptr<uint8_t[]> data;  // owned copy of the sample bytes
};

// One complete 8192-byte chunk of sound in the PCM store.
struct SoundChunkStore {
    int32_t frame = 0;   // channel-0 samples read when the chunk became complete
    int32_t size = 0;    // always kAudioChunkBytes
    int32_t offset = 0;  // byte offset in the PCM store
};

// One G-sensor reading: the first three 4-byte values of the sample, copied unchanged
// (three int32 of a 3-axis reading, or the first three floats of a 6-axis one).
struct SensorRecordStore {
    int32_t stamp = 0;
    std::array<uint32_t, 3> values{};
};

// One text record (a GPS sentence without its line ending, or camera text).
struct TextRecordStore {
    int32_t stamp = 0;
    int32_t length = 0;  // stored bytes including the terminator
    std::string text;
};

constexpr uint32_t kAudioChunkBytes = 8192;
// The sound store grows by blocks of this many chunks (1 MiB) as chunks arrive.
constexpr size_t kSoundBlockChunks = 128;
// Sound one recording may hold: two hours at 44,100 Hz (16-bit mono). Past it the
// recording plays on without sound.
constexpr size_t kSoundCapBytes = size_t{2} * 3600 * 88200 / kAudioChunkBytes * kAudioChunkBytes;
// Channel-0 samples stored when the recording's frame count is not known.
constexpr int kDefaultFrameLimit = 1800;

class RecordingStore {
  public:
    // What appending one sample brought about.
    struct AppendResult {
        bool firstAudioChunk = false;  // the recording's first complete chunk was stored
    };

    RecordingStore();

    // Empties the arrays, frees the sound store and zeroes the read indices (at the start
    // of every recording).
    void Clear();

    // Appends one classified sample. Video is stored while channel 0's count is at most
    // `frameLimit`; audio is cut into 8192-byte chunks (the last incomplete chunk is
    // never stored); sensor and text samples get the next stamp (0, 3, 6, ... and
    // 0, 30, 60, ...). A text sample loses its last two bytes (a sentence's CR LF).
    // Sound past the cap, or for which no memory is left, is not stored (soundFull()); a
    // video, sensor or text sample that finds no memory is dropped. Throws nothing.
    AppendResult Append(SampleKind kind, uint8_t channel, uint8_t key,
                        std::span<const uint8_t> sample, int frameLimit);
    AppendResult Append(const Sample& sample, int frameLimit) {
        return Append(sample.kind, sample.channel, sample.key ? 1 : 0, sample.bytes, frameLimit);
    }

    std::vector<VideoSampleStore> video;
    std::vector<SoundChunkStore> pcm;
    std::vector<SensorRecordStore> sensors;
    std::vector<TextRecordStore> texts;

    // The 8192 bytes of a stored chunk.
    const uint8_t* ChunkBytes(const SoundChunkStore& chunk) const {
        return SoundAt(static_cast<size_t>(chunk.offset));
    }
    // Bytes of sound stored (complete chunks, back to back at their offsets).
    size_t pcmStoreUsed = 0;
    // No more sound is stored for this recording: the cap is reached or memory ran out.
    bool soundFull() const { return m_soundFull; }
    // Sound one recording may hold (tests lower it); kept across Clear.
    void SetSoundCap(size_t bytes) { m_soundCapBytes = bytes; }

    // Video samples read per channel (stored or not past the frame limit).
    std::array<int, 4> channelCounts{};

    // Read positions, moved by the decoder thread, the audio feeder and the seeks (the
    // video read index is the engine state's, shared with the decoder).
    int32_t m_frameCounter = 0;  // channel-0 samples played so far
    int32_t m_audioReadIndex = 0;
    int32_t m_sensorReadIndex = 0;
    int32_t m_textReadIndex = 0;

  private:
    AppendResult AppendSample(SampleKind kind, uint8_t channel, uint8_t key,
                              std::span<const uint8_t> sample, int frameLimit);
    // Stores the complete chunk in the staging area; false when it cannot be kept.
    bool StoreChunk();
    uint8_t* SoundAt(size_t offset) const {
        const size_t blockBytes = kSoundBlockChunks * kAudioChunkBytes;
        return m_soundBlocks[offset / blockBytes].get() + offset % blockBytes;
    }

    // Blocks of kSoundBlockChunks chunks, allocated as the sound arrives.
    std::vector<std::unique_ptr<uint8_t[]>> m_soundBlocks;
    size_t m_soundCapBytes = kSoundCapBytes;
    bool m_soundFull = false;
    std::array<uint8_t, kAudioChunkBytes> m_audioStaging{};
    size_t m_stagingUsed = 0;
    bool m_audioAnnounced = false;
};

}  // namespace kestro
