#include <gtest/gtest.h>

#include <tuple>

#include "media/pacing.h"
#include "media/seek.h"

namespace kestro {
namespace {

TEST(Pacing, PeriodAndDelayTable) {
    struct Case {
        int frameRate, exponent;
        bool software;
        int64_t last, now;
        int delay;
    };
    const Case cases[] = {
        {30, 0, true, 1000, 1000, 33},  // 1000 / 30 = 33
        {25, 0, true, 1000, 1000, 40},  {30, -1, true, 0, 0, 66}, {30, -3, true, 0, 0, 264},
        {30, 1, true, 0, 0, 16},        {30, 2, true, 0, 0, 8},   {25, 2, true, 0, 0, 10},
        {30, 0, true, 1000, 1010, 23},   // decoding time is absorbed
        {30, 0, true, 1000, 1040, 0},    // late: no sleep
        {30, 0, false, 1000, 1000, 3},   // hardware at normal speed: 33 -> 3
        {30, 0, false, 1000, 1008, 25},  // 25 stays 25
        {30, 0, false, 1000, 1003, 0},   // 30 -> 0
        {30, -1, false, 0, 0, 66},       // only at normal speed
        {0, 0, true, 0, 0, 33},          // no frame rate stated: 30 assumed
        {-5, 1, true, 0, 0, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PacingDelay_ms(c.last, c.now, c.frameRate, c.exponent, c.software), c.delay)
            << "case " << (&c - cases);
    }
}

TEST(Pacing, ExactPeriods) {
    const std::tuple<int, int, int64_t> cases[] = {
        {30, 0, 33333}, {25, 0, 40000},  {30, -3, 266666},
        {30, 2, 8333},  {25, -1, 80000}, {0, 0, 33333},
    };
    for (const auto& [rate, exponent, period] : cases) {
        EXPECT_EQ(FramePeriod_us(rate, exponent), period) << rate << " " << exponent;
    }
}

TEST(Pacing, HardwareKeepsTheMillisecondRule) {
    FramePacer pacer;
    pacer.Start(1000000);
    EXPECT_EQ(pacer.Delay_us(1000000, 30, 0), 3000);  // 33 ms -> 3 ms
    pacer.Slept(1003000);
    EXPECT_EQ(pacer.Delay_us(1011000, 30, 0), 25000);  // 25 ms stays
    pacer.Slept(1036000);
    EXPECT_EQ(pacer.Delay_us(1036000, 30, -1), 66000);
}

// A hand-built store: two channels, channel 0 key every `keyEvery` channel-0 samples,
// sound chunks every 3 frames, sensors and text with their usual stamps.
RecordingStore MakeStore(int frames, int keyEvery, bool firstIsKey = true) {
    RecordingStore store;
    const std::vector<uint8_t> sample = {0, 0, 0, 1, 0x41};
    for (int f = 0; f < frames; ++f) {
        const bool key = (f % keyEvery == 0) && (firstIsKey || f > 0);
        store.Append(SampleKind::Video, 0, key, sample, 100000);
        store.Append(SampleKind::Video, 1, key, sample, 100000);
        if (f % 3 == 0) {
            store.pcm.push_back(SoundChunkStore{f, 8192, 0});
        }
        if (f % 3 == 0) {
            store.Append(SampleKind::Sensor, 0, 0, std::vector<uint8_t>(12), 100000);
        }
        if (f % 30 == 0) {
            store.Append(SampleKind::Text, 0, 0, std::vector<uint8_t>{'$', '\r', '\n'}, 100000);
        }
    }
    return store;
}

// Index of the n-th channel-0 sample (0-based) of MakeStore's layout.
int32_t Channel0Index(int n) {
    return 2 * n;
}

TEST(SeekToFrame, FirstKeyAtOrAfterTheFrame) {
    struct Case {
        int frame;
        int32_t index;
        int32_t counter;
    };
    const Case cases[] =
        {
            {0, Channel0Index(0), 1},  // slider 0 or 1: the first key sample, counted
            {1, Channel0Index(0), 1},        {2, Channel0Index(30), 31},
            {31, Channel0Index(30), 31},     {32, Channel0Index(60), 61},
            {89, Channel0Index(89) + 1, 90},  // beyond the last key: the last entry
        };
    for (const Case& c : cases) {
        RecordingStore store = MakeStore(90, 30);
        VideoPosition video{50, 7};
        SeekToFrame(store, video, c.frame);
        EXPECT_EQ(video.readIndex, c.index) << c.frame;
        EXPECT_EQ(store.m_frameCounter, c.counter) << c.frame;
        const bool found = c.index < static_cast<int32_t>(store.video.size()) - 1;
        EXPECT_EQ(video.serial, 8u) << c.frame;  // every jump takes the next serial
        // The other arrays follow the frame counter.
        if (found) {
            EXPECT_GE(store.pcm[store.m_audioReadIndex].frame, c.counter);
            EXPECT_GE(store.sensors[store.m_sensorReadIndex].stamp, c.counter);
        }
    }
}

TEST(SkipKeyFrames, ForwardAndBackEdges) {
    {
        // Fewer than 10 keys ahead: last entry, counter grows by the channel-0 samples passed.
        RecordingStore store = MakeStore(90, 30);
        VideoPosition video{Channel0Index(40), 0};
        store.m_frameCounter = 40;
        SkipKeyFrames(store, video, true, 10);
        EXPECT_EQ(video.readIndex, static_cast<int32_t>(store.video.size()) - 1);
        EXPECT_EQ(store.m_frameCounter, 40 + 50);
        EXPECT_EQ(store.m_audioReadIndex, static_cast<int32_t>(store.pcm.size()) - 1);
    }
    {
        // Forward 1 key: from sample 40 the key at 60, passing 21 channel-0 samples.
        RecordingStore store = MakeStore(90, 30);
        VideoPosition video{Channel0Index(40), 0};
        store.m_frameCounter = 40;
        SkipKeyFrames(store, video, true, 1);
        EXPECT_EQ(video.readIndex, Channel0Index(60));
        EXPECT_EQ(video.serial, 1u);
        EXPECT_EQ(store.m_frameCounter, 61);
        EXPECT_EQ(store.pcm[store.m_audioReadIndex].frame, 63);
        EXPECT_EQ(store.texts[store.m_textReadIndex].stamp, 60);  // none later: the last
    }
    {
        // Back 5 from within the first second: the first key sample, counter 0.
        RecordingStore store = MakeStore(90, 30);
        VideoPosition video{Channel0Index(10), 0};
        store.m_frameCounter = 10;
        store.m_audioReadIndex = 3;
        SkipKeyFrames(store, video, false, 5);
        EXPECT_EQ(video.readIndex, 0);
        EXPECT_EQ(video.serial, 1u);
        EXPECT_EQ(store.m_frameCounter, 0);
        EXPECT_EQ(store.m_audioReadIndex, 0);
    }
    {
        // Back with no key sample at all in range: index 0, counter unchanged.
        RecordingStore store = MakeStore(20, 1000, false);
        VideoPosition video{Channel0Index(10), 0};
        store.m_frameCounter = 10;
        SkipKeyFrames(store, video, false, 5);
        EXPECT_EQ(video.readIndex, 0);
        EXPECT_EQ(video.serial, 1u);
        EXPECT_EQ(store.m_frameCounter, 10);
    }
    {
        // Back 1 from sample 70 lands on the key at 60.
        RecordingStore store = MakeStore(90, 30);
        VideoPosition video{Channel0Index(70), 0};
        store.m_frameCounter = 70;
        store.m_sensorReadIndex = 23;
        SkipKeyFrames(store, video, false, 1);
        EXPECT_EQ(video.readIndex, Channel0Index(60));
        EXPECT_EQ(video.serial, 1u);
        EXPECT_EQ(store.m_frameCounter, 70 - 11);
        EXPECT_LE(store.sensors[store.m_sensorReadIndex].stamp, 59);
    }
    {
        // The decoder has played everything stored so far: a forward skip moves nothing,
        // so nothing taken out of the store becomes stale.
        RecordingStore store = MakeStore(30, 30);
        const int32_t end = static_cast<int32_t>(store.video.size());
        VideoPosition video{end, 4};
        store.m_frameCounter = 30;
        SkipKeyFrames(store, video, true, 5);
        EXPECT_EQ(video.readIndex, end);
        EXPECT_EQ(video.serial, 4u);
        EXPECT_EQ(store.m_frameCounter, 30);
    }
    {
        // An empty store: nothing moves.
        RecordingStore store;
        VideoPosition video{0, 0};
        SkipKeyFrames(store, video, true, 5);
        SkipKeyFrames(store, video, false, 5);
        SeekToFrame(store, video, 100);
        EXPECT_EQ(video.readIndex, 0);
        EXPECT_EQ(video.serial, 0u);  // nothing moved, nothing stale
        EXPECT_EQ(store.m_frameCounter, 0);
    }
}

}  // namespace
}  // namespace kestro
