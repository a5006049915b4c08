#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "media/recording_store.h"

namespace kestro {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 31);
    }
    return b;
}

TEST(RecordingStore, VideoStopsOnePastTheFrameLimit) {
    RecordingStore store;
    const Bytes sample = {0, 0, 0, 1, 0x65};
    for (int i = 0; i < 1900; ++i) {
        store.Append(SampleKind::Video, 0, i % 30 == 0, sample, 1800);
        store.Append(SampleKind::Video, 1, 0, sample, 1800);
    }
    // Channel 0 is stored while its count is at most the limit: 1801 samples.
    EXPECT_EQ(store.channelCounts[0], 1801);
    // Once channel 0 is past the limit no channel is stored any more.
    EXPECT_EQ(store.channelCounts[1], 1800);
    EXPECT_EQ(store.video.size(), 3601u);
    EXPECT_EQ(store.video.front().key, 1);
    EXPECT_EQ(store.video[2].size, sample.size());
    EXPECT_EQ(0, std::memcmp(store.video[2].data.get(), sample.data(), sample.size()));
}

TEST(RecordingStore, SoundIsCutIntoChunksStampedWithChannelZeroCount) {
    RecordingStore store;
    const Bytes frame = {0};
    Bytes all;
    int announced = 0;
    // Samples of assorted sizes, one of them larger than two chunks plus the free room.
    const size_t sizes[] = {2048, 2048, 2048, 1000, 3000, 8192 * 2 + 500, 10, 7000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        store.Append(SampleKind::Video, 0, 0, frame, kDefaultFrameLimit);
        const Bytes audio = Pattern(sizes[i], static_cast<uint8_t>(i));
        all.insert(all.end(), audio.begin(), audio.end());
        announced +=
            store.Append(SampleKind::Audio, 0, 0, audio, kDefaultFrameLimit).firstAudioChunk;
    }
    EXPECT_EQ(announced, 1);
    const size_t total = std::accumulate(std::begin(sizes), std::end(sizes), size_t{0});
    ASSERT_EQ(store.pcm.size(), total / kAudioChunkBytes);  // the incomplete tail is not kept
    ASSERT_EQ(store.pcmStoreUsed, store.pcm.size() * kAudioChunkBytes);
    const int32_t frames[] = {5, 6, 6, 8};  // channel-0 count when each chunk completed
    for (size_t c = 0; c < store.pcm.size(); ++c) {
        EXPECT_EQ(store.pcm[c].frame, frames[c]) << c;
        EXPECT_EQ(store.pcm[c].size, 8192);
        EXPECT_EQ(store.pcm[c].offset, static_cast<int32_t>(c * 8192));
    }
    for (size_t c = 0; c < store.pcm.size(); ++c) {
        EXPECT_EQ(0, std::memcmp(store.ChunkBytes(store.pcm[c]), all.data() + c * 8192, 8192)) << c;
    }
}

TEST(RecordingStore, LongRecordingKeepsAllItsSound) {
    RecordingStore store;
    const Bytes second = Pattern(88200, 7);  // one second at 44,100 Hz
    for (int s = 0; s < 120; ++s) {
        store.Append(SampleKind::Audio, 0, 0, second, kDefaultFrameLimit);
    }
    EXPECT_EQ(store.pcm.size(), 120u * 88200 / 8192);
    EXPECT_GT(store.pcmStoreUsed, 7'938'000u);  // more than 90 s
    EXPECT_FALSE(store.soundFull());
    // Every chunk reads back whole across the store's blocks.
    Bytes all;
    for (int s = 0; s < 120; ++s) {
        all.insert(all.end(), second.begin(), second.end());
    }
    for (size_t c = 0; c < store.pcm.size(); ++c) {
        ASSERT_EQ(0, std::memcmp(store.ChunkBytes(store.pcm[c]), all.data() + c * 8192, 8192)) << c;
    }
}

// Past its cap a recording keeps no more sound and plays on: video, sensor and text
// samples are still stored, and nothing is thrown.
TEST(RecordingStore, SoundStopsAtTheCapAndTheRestGoesOn) {
    EXPECT_EQ(kSoundCapBytes / 88200, 2u * 3600 - 1);  // two hours at 44,100 Hz, whole chunks
    RecordingStore store;
    store.SetSoundCap(3 * kAudioChunkBytes + 100);
    int announced = 0;
    for (int i = 0; i < 6; ++i) {
        store.Append(SampleKind::Video, 0, 1, Bytes{0, 0, 1}, kDefaultFrameLimit);
        announced +=
            store.Append(SampleKind::Audio, 0, 0, Pattern(8192, uint8_t(i)), kDefaultFrameLimit)
                .firstAudioChunk;
        store.Append(SampleKind::Sensor, 0, 0, Bytes(12), kDefaultFrameLimit);
    }
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store.pcm.size(), 3u);
    EXPECT_EQ(store.pcmStoreUsed, 3u * kAudioChunkBytes);
    EXPECT_TRUE(store.soundFull());
    EXPECT_EQ(store.video.size(), 6u);
    EXPECT_EQ(store.sensors.size(), 6u);
    EXPECT_EQ(0, std::memcmp(store.ChunkBytes(store.pcm[2]), Pattern(8192, 2).data(), 8192));
    // The next recording has room again.
    store.Clear();
    EXPECT_FALSE(store.soundFull());
    store.Append(SampleKind::Audio, 0, 0, Pattern(8192, 9), kDefaultFrameLimit);
    EXPECT_EQ(store.pcm.size(), 1u);
}

// Memory running out while sound arrives is treated like the cap: the sound ends there and
// storing goes on without an exception.
TEST(RecordingStore, MemoryRunningOutEndsTheSoundLikeTheCap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
    RecordingStore store;
    const Bytes second = Pattern(88200, 3);
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        EXPECT_EQ(std::fscanf(statm, "%ld", &pages), 1);
        std::fclose(statm);
    }
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    bool threw = false;
    try {
        for (int s = 0; s < 1200 && !store.soundFull(); ++s) {  // 20 minutes: 106 MB
            store.Append(SampleKind::Audio, 0, 0, second, kDefaultFrameLimit);
        }
    } catch (...) {
        threw = true;
    }
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(threw);
    EXPECT_TRUE(store.soundFull());
    EXPECT_GT(store.pcm.size(), 100u);
    EXPECT_LT(store.pcm.size(), 1200u * 88200 / 8192);  // it ended before all of it
    const size_t chunks = store.pcm.size();
    store.Append(SampleKind::Audio, 0, 0, second, kDefaultFrameLimit);
    store.Append(SampleKind::Video, 0, 1, Bytes{0, 0, 1}, kDefaultFrameLimit);
    EXPECT_EQ(store.pcm.size(), chunks);
    EXPECT_EQ(store.video.size(), 1u);
#endif
}

TEST(RecordingStore, SensorAndTextStamps) {
    RecordingStore store;
    for (int i = 0; i < 4; ++i) {
        const int32_t axes[3] = {i, -i, 100 + i};
        Bytes sample(12);
        std::memcpy(sample.data(), axes, 12);
        store.Append(SampleKind::Sensor, 0, 0, sample, kDefaultFrameLimit);
    }
    ASSERT_EQ(store.sensors.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(store.sensors[i].stamp, 3 * i);
        EXPECT_EQ(static_cast<int32_t>(store.sensors[i].values[1]), -i);
        EXPECT_EQ(static_cast<int32_t>(store.sensors[i].values[2]), 100 + i);
    }

    struct Case {
        std::string sample;
        std::string stored;
        int32_t length;
    };
    const Case cases[] = {
        {"$GPRMC,120000.00,A*68\r\n", "$GPRMC,120000.00,A*68", 22},
        {"AB", "", 1},
        {"V", "", 0},  // fewer than two bytes: nothing before the sample is touched
        {"", "", 0},
    };
    for (const Case& c : cases) {
        store.Append(SampleKind::Text, 0, 0,
                     std::span(reinterpret_cast<const uint8_t*>(c.sample.data()), c.sample.size()),
                     kDefaultFrameLimit);
    }
    ASSERT_EQ(store.texts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.texts[i].stamp, static_cast<int32_t>(30 * i));
        EXPECT_EQ(store.texts[i].text, cases[i].stored) << i;
        EXPECT_EQ(store.texts[i].length, cases[i].length) << i;
    }
}

TEST(RecordingStore, ClearStartsARecordingAfresh) {
    RecordingStore store;
    store.Append(SampleKind::Video, 0, 1, Bytes{0, 1}, kDefaultFrameLimit);
    store.Append(SampleKind::Audio, 0, 0, Pattern(9000, 1), kDefaultFrameLimit);
    store.Append(SampleKind::Text, 0, 0, Bytes{'a', 'b', 'c'}, kDefaultFrameLimit);
    store.m_frameCounter = 5;
    store.m_audioReadIndex = store.m_sensorReadIndex = store.m_textReadIndex = 1;
    store.Clear();
    EXPECT_TRUE(store.video.empty() && store.pcm.empty() && store.texts.empty());
    EXPECT_EQ(store.pcmStoreUsed, 0u);
    EXPECT_EQ(store.channelCounts[0], 0);
    EXPECT_EQ(store.m_frameCounter + store.m_audioReadIndex + store.m_sensorReadIndex +
                  store.m_textReadIndex,
              0);
    // The staging chunk starts empty too, and the next recording announces its sound.
    EXPECT_TRUE(store.Append(SampleKind::Audio, 0, 0, Pattern(8192, 2), kDefaultFrameLimit)
                    .firstAudioChunk);
    EXPECT_EQ(0, std::memcmp(store.ChunkBytes(store.pcm[0]), Pattern(8192, 2).data(), 8192));
}

}  // namespace
}  // namespace kestro
