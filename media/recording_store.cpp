/*
 * Sorts the samples of a recording into separate in-memory arrays and gives each entry a frame
 * stamp. Append wraps AppendSample, which picks the storage by sample kind; sound first collects
 * in a staging buffer, and StoreChunk moves each full 8192 bytes into the block list. Video and
 * sound take their frame from the running channel-0 count, so samples must arrive in file order.
 * Clear has to run between recordings, or counts and half-filled staging would carry over.
 */
#include "media/recording_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/telemetry_stamps.h"

namespace kestro {

RecordingStore::RecordingStore() {
    Clear();
}

void RecordingStore::Clear() {
    video.clear();
    pcm.clear();
    sensors.clear();
    texts.clear();
    m_soundBlocks.clear();
    pcmStoreUsed = 0;
    m_soundFull = false;
    channelCounts.fill(0);
    m_frameCounter = 0;
    m_audioReadIndex = 0;
    m_sensorReadIndex = 0;
    m_textReadIndex = 0;
    m_stagingUsed = 0;
    m_audioAnnounced = false;
}

bool RecordingStore::StoreChunk() {
    // Offsets are 32-bit, so the cap can never pass 2 GiB.
    const size_t cap = std::min(m_soundCapBytes, static_cast<size_t>(INT32_MAX));
    // pcmStoreUsed stays a multiple of 8192, so a cap between two multiples rounds down: with
    // 20000 bytes two chunks fit (16384), and the third, needing 24576, is refused.
    if (pcmStoreUsed + kAudioChunkBytes > cap) {
        return false;
    }
    const size_t blockBytes = kSoundBlockChunks * kAudioChunkBytes;
    // Chunk 128 starts at offset 1048576, which gives block 1 while only block 0 exists, so a
    // block is added. Chunks divide a block evenly; none straddles two, and one memcpy is enough.
    if (pcmStoreUsed / blockBytes >= m_soundBlocks.size()) {
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockBytes]);
        if (!block) {
            return false;
        }
        m_soundBlocks.push_back(std::move(block));
    }
    pcm.push_back(SoundChunkStore{channelCounts[0], static_cast<int32_t>(kAudioChunkBytes),
                                  static_cast<int32_t>(pcmStoreUsed)});
    std::memcpy(SoundAt(pcmStoreUsed), m_audioStaging.data(), kAudioChunkBytes);
    pcmStoreUsed += kAudioChunkBytes;
    return true;
}

RecordingStore::AppendResult RecordingStore::Append(SampleKind kind, uint8_t channel, uint8_t key,
                                                    std::span<const uint8_t> sample,
                                                    int frameLimit) {
    try {
        return AppendSample(kind, channel, key, sample, frameLimit);
    } catch (const std::bad_alloc&) {
        return {};  // no memory left for the entry: the sample is dropped
    }
}

RecordingStore::AppendResult RecordingStore::AppendSample(SampleKind kind, uint8_t channel,
                                                          uint8_t key,
                                                          std::span<const uint8_t> sample,
                                                          int frameLimit) {
    AppendResult result;
    switch (kind) {
        case SampleKind::Video: {
            // A count equal to the limit still passes: with 1800, channel-0 samples 0 to 1800 are
            // stored. The count then stays at 1801, which shuts out the other channels too.
            if (channelCounts[0] > frameLimit) {
                break;  // past the recording's length: neither stored nor counted
            }
            VideoSampleStore entry;
            entry.channel = channel;
            entry.key = key;
            entry.size = static_cast<uint32_t>(sample.size());
            // The count already includes the preceding channel-0 sample, hence the minus one:
            // after five of them a sample of another channel gets frame 4. Before the first one
            // the result is held at 0.
            entry.frame = channel == 0 ? channelCounts[0] : std::max(channelCounts[0] - 1, 0);
            entry.data.reset(new (std::nothrow) uint8_t[std::max<size_t>(sample.size(), 1)]);
            if (!entry.data) {
                break;  // a copy that cannot be allocated drops the sample
            }
            std::memcpy(entry.data.get(), sample.data(), sample.size());
            video.push_back(std::move(entry));
            if (channel < channelCounts.size()) {
                ++channelCounts[channel];
            }
            break;
        }
        case SampleKind::Audio: {
            // Any sample size: fill the current chunk, store it when complete, go on.
            while (!sample.empty()) {
                // With 5000 bytes staged, a 10000-byte sample gives 3192 to complete the chunk,
                // and the remaining 6808 start the next one.
                const size_t take = std::min(sample.size(), kAudioChunkBytes - m_stagingUsed);
                std::memcpy(m_audioStaging.data() + m_stagingUsed, sample.data(), take);
                m_stagingUsed += take;
                sample = sample.subspan(take);
                if (m_stagingUsed < kAudioChunkBytes) {
                    break;
                }
                m_stagingUsed = 0;
                if (m_soundFull) {
                    continue;
                }
                try {
                    m_soundFull = !StoreChunk();
                } catch (const std::bad_alloc&) {
                    m_soundFull = true;  // no memory left for the chunk list: as the cap
                }
                if (m_soundFull) {
                    continue;  // the sound ends here; video and records go on
                }
                if (!m_audioAnnounced) {
                    m_audioAnnounced = true;
                    result.firstAudioChunk = true;
                }
            }
            break;
        }
        case SampleKind::Sensor: {
            SensorRecordStore entry;
            entry.stamp = TelemetryStamp(SampleKind::Sensor, sensors.size());
            // The values start zeroed, so a sample shorter than 12 bytes leaves the missing part
            // 0; a longer one is cut at 12.
            std::memcpy(entry.values.data(), sample.data(),
                        std::min(sample.size(), sizeof entry.values));
            sensors.push_back(entry);
            break;
        }
        case SampleKind::Text: {
            // The stored text ends two bytes early: a sentence's CR LF is dropped. A
            // sample of fewer than two bytes stores an empty text.
            TextRecordStore entry;
            entry.stamp = TelemetryStamp(SampleKind::Text, texts.size());
            const size_t kept = sample.size() >= 2 ? sample.size() - 2 : 0;
            entry.text.assign(reinterpret_cast<const char*>(sample.data()), kept);
            // Counts the kept text plus one terminator: a 72-byte sentence keeps 70 characters and
            // gets length 71.
            entry.length = static_cast<int32_t>(sample.empty() ? 0 : sample.size() - 1);
            texts.push_back(std::move(entry));
            break;
        }
        case SampleKind::None:
            break;
    }
    return result;
}

}  // namespace kestro
