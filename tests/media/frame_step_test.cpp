// Frame stepping on recordings written by cardgen, against the ffmpeg CLI: every picture a
// step shows must carry the MD5 that `ffmpeg -f framemd5` prints for the same frame number of
// the same stream, scaled to the same pane size, on every shown channel; forward and back
// across key frames, with the step cache large enough for an interval and with a ceiling
// smaller than one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media/frame_step.h"
#include "media/recording_store.h"
#include "media/step_cache.h"
#include "tests/media/video_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

// 3 s at 25 frames a second: cardgen puts a key sample every second, so frames 0, 25 and
// 50 are key frames and each channel has 75 frames.
constexpr int kFps = 25;
constexpr int kFrames = 3 * kFps;
constexpr int kKeyInterval = kFps;
// Channel 0 in a plain pane, channel 1 in an odd-sized one.
constexpr PictureSize kPaneSize[2] = {{160, 90}, {133, 77}};

// One two-channel recording per codec with its samples and ffmpeg's hashes, made once.
struct Oracle {
    test::VideoRecording recording;
    std::vector<std::string> md5[2];  // per channel, per frame number
};

const Oracle& OracleFor(const std::string& codec) {
    static test::TempDir dir;
    static std::map<std::string, Oracle> oracles;
    auto found = oracles.find(codec);
    if (found != oracles.end()) {
        return found->second;
    }
    Oracle& oracle = oracles[codec];
    const std::string camera = dir.file(codec + ".CDR");
    oracle.recording = test::GenerateVideoRecording(
        camera, "--codec " + codec + " --channels 2 --fps " + std::to_string(kFps) +
                    " --seconds 3 --size 320x180 --seed 11");
    const std::string repaired = test::RepairedCopy(camera);
    for (int c = 0; c < 2; ++c) {
        oracle.md5[c] = test::FfmpegFrameMd5(repaired, c, kPaneSize[c]);
        EXPECT_EQ(oracle.md5[c].size(), static_cast<size_t>(kFrames)) << codec << " channel " << c;
    }
    return oracle;
}

// Stores the recording's video samples as the reader thread does, up to `frames` frames
// per channel; samples stored before are skipped.
void FillStore(RecordingStore& store, const test::VideoRecording& recording, int frames = kFrames) {
    std::array<int, kChannelCount> seen{};
    for (const test::VideoSample& s : recording.samples) {
        const int frame = seen[s.channel]++;
        if (frame < store.channelCounts[s.channel] || frame >= frames) {
            continue;
        }
        store.Append(SampleKind::Video, static_cast<uint8_t>(s.channel), s.key ? 1 : 0, s.bytes,
                     kFrames * 10);
    }
}

constexpr std::array<PictureSize, kChannelCount> kBothShown = {kPaneSize[0], kPaneSize[1], {}, {}};

class FrameStepTest : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        oracle = &OracleFor(GetParam());
        ASSERT_EQ(oracle->md5[0].size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(oracle->md5[1].size(), static_cast<size_t>(kFrames));
        FillStore(store, oracle->recording);
    }

    // Every shown channel shows exactly `frame`.
    void ExpectShows(const FrameStepper& stepper, int frame, const std::string& what) {
        ASSERT_EQ(stepper.position(), frame) << what;
        for (int c = 0; c < 2; ++c) {
            YuvPicture picture;
            ASSERT_TRUE(stepper.CurrentPicture(c, picture)) << what << " channel " << c;
            EXPECT_EQ(picture.width, kPaneSize[c].width);
            EXPECT_EQ(picture.height, kPaneSize[c].height);
            EXPECT_EQ(test::Md5Of(picture), oracle->md5[c][frame])
                << what << ": frame " << frame << " channel " << c;
        }
    }

    const Oracle* oracle = nullptr;
    RecordingStore store;
    std::mutex storeLock;
};

// Forward and back across key frames 50 and 25: every picture is ffmpeg's picture of that
// frame number. A step forward costs one sample per channel, a step back to a picture shown
// before or filled in while paused none, a step back to any other picture a decode from its
// key sample.
TEST_P(FrameStepTest, StepsAcrossKeyFramesShowFfmpegsPictures) {
    StoreFrameSource source(store, storeLock);
    FrameStepper stepper(source);
    ASSERT_EQ(stepper.Prepare(oracle->recording.codec, kBothShown), 0);
    EXPECT_EQ(stepper.StepBack(), StepStatus::AtStart);

    // An exact seek into the middle of an interval.
    const int start = kKeyInterval + 13;
    ASSERT_EQ(stepper.ShowFrame(start), StepStatus::Ok);
    ExpectShows(stepper, start, "show");
    EXPECT_EQ(stepper.samplesDecoded(), 2 * 14);  // from key frame 25
    EXPECT_EQ(stepper.cache().capacityFrames(), kKeyInterval + 1);

    // Forward across key frame 50.
    for (int frame = start + 1; frame <= 2 * kKeyInterval + 1; ++frame) {
        const int64_t before = stepper.samplesDecoded();
        ASSERT_EQ(stepper.StepForward(), StepStatus::Ok) << frame;
        ExpectShows(stepper, frame, "forward");
        EXPECT_EQ(stepper.samplesDecoded() - before, 2) << "forward to " << frame;
    }

    // Back over the pictures shown: from the cache.
    auto stepBack = [&](int frame, bool fromCache, int samples) {
        const int64_t before = stepper.samplesDecoded();
        ASSERT_EQ(stepper.StepBack(), StepStatus::Ok) << frame;
        ExpectShows(stepper, frame, "back");
        EXPECT_EQ(stepper.servedFromCache(), fromCache) << "back to " << frame;
        if (samples >= 0) {
            EXPECT_EQ(stepper.samplesDecoded() - before, samples) << "back to " << frame;
        }
    };
    for (int frame = 2 * kKeyInterval; frame >= start; --frame) {
        stepBack(frame, true, 0);
    }
    // Past them, without a pause to fill the cache: each step decodes from key frame 25,
    // and across it the previous interval from key frame 0.
    for (int frame = start - 1; frame >= kKeyInterval; --frame) {
        stepBack(frame, false, 2 * (frame - kKeyInterval + 1));
    }
    stepBack(kKeyInterval - 1, false, 2 * kKeyInterval);

    // Paused: the cache fills with the interval behind the position, and every step back
    // to frame 0 comes from it.
    while (stepper.FillCache()) {
    }
    EXPECT_EQ(stepper.cache().count(0), kKeyInterval + 1);
    for (int frame = kKeyInterval - 2; frame >= 0; --frame) {
        stepBack(frame, true, 0);
    }
    EXPECT_EQ(stepper.StepBack(), StepStatus::AtStart);
    EXPECT_EQ(stepper.position(), 0);

    // Filling reaches across a key frame: back from 55 over key frame 50 to 30.
    ASSERT_EQ(stepper.ShowFrame(2 * kKeyInterval + 5), StepStatus::Ok);
    while (stepper.FillCache()) {
    }
    for (int frame = 2 * kKeyInterval + 4; frame >= kKeyInterval + 5; --frame) {
        stepBack(frame, true, 0);
    }

    // The end of the recording.
    ASSERT_EQ(stepper.ShowFrame(kFrames - 2), StepStatus::Ok);
    ExpectShows(stepper, kFrames - 2, "show last but one");
    ASSERT_EQ(stepper.StepForward(), StepStatus::Ok);
    ExpectShows(stepper, kFrames - 1, "forward to the last");
    EXPECT_EQ(stepper.StepForward(), StepStatus::AtEnd);
    EXPECT_EQ(stepper.position(), kFrames - 1);
    stepBack(kFrames - 2, true, 0);
}

// A ceiling below one interval: the cache stays within it and keeps the pictures nearest
// behind the position; steps past them decode again from the key sample, and every
// picture is still the right one. Channels decode one after another here.
TEST_P(FrameStepTest, CeilingSmallerThanAnIntervalKeepsTheLimit) {
    constexpr int kKept = 3;
    const size_t perFrame =
        StepPictureCache::PictureBytes(kPaneSize[0]) + StepPictureCache::PictureBytes(kPaneSize[1]);
    const size_t ceiling = kKept * perFrame + perFrame / 2;
    StoreFrameSource source(store, storeLock);
    FrameStepper stepper(source, ceiling);
    stepper.setParallel(false);
    ASSERT_EQ(stepper.Prepare(oracle->recording.codec, kBothShown), 0);

    const int start = 2 * kKeyInterval + 20;
    ASSERT_EQ(stepper.ShowFrame(start), StepStatus::Ok);
    ExpectShows(stepper, start, "show");
    EXPECT_EQ(stepper.cache().capacityFrames(), kKept);
    while (stepper.FillCache()) {
    }
    EXPECT_EQ(stepper.cache().count(0), kKept);
    EXPECT_EQ(stepper.cache().count(1), kKept);
    // Paused between the steps: each fills the window behind the new position.
    for (int frame = start - 1; frame >= kKeyInterval - 5; --frame) {
        ASSERT_EQ(stepper.StepBack(), StepStatus::Ok) << frame;
        ExpectShows(stepper, frame, "back");
        EXPECT_TRUE(stepper.servedFromCache()) << frame;
        while (stepper.FillCache()) {
        }
        EXPECT_LE(stepper.cache().bytesUsed(), ceiling) << frame;
        EXPECT_LE(stepper.cache().count(0), kKept);
        EXPECT_LE(stepper.cache().count(1), kKept);
    }
    // Without pauses: two steps from the cache, then a decode from the key sample.
    ASSERT_EQ(stepper.ShowFrame(start), StepStatus::Ok);
    while (stepper.FillCache()) {
    }
    for (int frame = start - 1; frame >= start - 3; --frame) {
        ASSERT_EQ(stepper.StepBack(), StepStatus::Ok) << frame;
        ExpectShows(stepper, frame, "back, no pause");
        EXPECT_EQ(stepper.servedFromCache(), frame > start - 3) << frame;
        EXPECT_LE(stepper.cache().bytesUsed(), ceiling);
    }
    for (int frame = start - 2; frame <= start + 2; ++frame) {
        ASSERT_EQ(stepper.StepForward(), StepStatus::Ok) << frame;
        ExpectShows(stepper, frame, "forward");
        EXPECT_LE(stepper.cache().bytesUsed(), ceiling);
    }
}

// The reader may still be filling the store: steps reach the frames stored so far and go
// on once more are stored.
TEST_P(FrameStepTest, FollowsAStoreStillBeingFilled) {
    RecordingStore partial;
    const int stored = kFrames / 2;
    FillStore(partial, oracle->recording, stored);
    StoreFrameSource source(partial, storeLock);
    FrameStepper stepper(source);
    ASSERT_EQ(stepper.Prepare(oracle->recording.codec, kBothShown), 0);
    ASSERT_EQ(stepper.ShowFrame(stored - 1), StepStatus::Ok);
    ExpectShows(stepper, stored - 1, "last stored");
    EXPECT_EQ(stepper.StepForward(), StepStatus::AtEnd);
    {
        std::lock_guard lock(storeLock);
        FillStore(partial, oracle->recording);
    }
    ASSERT_EQ(stepper.StepForward(), StepStatus::Ok);
    ExpectShows(stepper, stored, "after more were stored");
    const int32_t index = source.StoreIndexOf(0, stored);
    ASSERT_GE(index, 0);
    const test::VideoSample& sample =
        oracle->recording.samples[test::SampleIndexOf(oracle->recording, 0, stored)];
    ASSERT_EQ(partial.video[index].size, sample.bytes.size());
    EXPECT_TRUE(
        std::equal(sample.bytes.begin(), sample.bytes.end(), partial.video[index].data.get()));
}

// A channel shown alone: only it decodes and is presented; shown again at another size, its
// pictures are decoded at that size.
TEST_P(FrameStepTest, ShownChannelsFollowThePanes) {
    StoreFrameSource source(store, storeLock);
    FrameStepper stepper(source);
    ASSERT_EQ(stepper.Prepare(oracle->recording.codec, {kPaneSize[0], {}, {}, {}}), 0);
    ASSERT_EQ(stepper.ShowFrame(4), StepStatus::Ok);
    EXPECT_EQ(stepper.samplesDecoded(), 5);  // channel 0's frames 0..4 only
    YuvPicture picture;
    EXPECT_FALSE(stepper.CurrentPicture(1, picture));

    struct Sink final : PictureSink {
        std::map<int, std::string> shown;
        PictureSize PaneTextureSize(int pane) override {
            return pane == kChannelPane[0] ? kPaneSize[0] : kPaneSize[1];
        }
        void PresentPicture(int pane, const YuvPicture& picture) override {
            shown[pane] = test::Md5Of(picture);
        }
    } sink;
    stepper.Present(sink);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[kChannelPane[0]], oracle->md5[0][4]);

    stepper.SetPaneSizes(kBothShown);
    ASSERT_EQ(stepper.StepForward(), StepStatus::Ok);
    ExpectShows(stepper, 5, "both shown again");
    stepper.Present(sink);
    EXPECT_EQ(sink.shown[kChannelPane[1]], oracle->md5[1][5]);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FrameStepTest, testing::Values("h264", "hevc"),
                         [](const auto& info) { return info.param; });

// The cache's size and eviction rules on their own.
TEST(StepPictureCacheTest, SizesFromPanesIntervalAndCeiling) {
    const PictureSize pane{520, 300};
    const size_t picture = StepPictureCache::PictureBytes(pane);
    EXPECT_GE(picture, size_t{520} * 300 * 3 / 2);
    const std::array<PictureSize, kChannelCount> four = {pane, pane, pane, pane};
    struct Case {
        size_t ceiling;
        int interval;
        int capacity;
    };
    for (const Case& c :
         {Case{kDefaultStepCacheBytes, 30, 31}, Case{4 * picture * 10, 30, 10},
          Case{picture, 30, 1}, Case{0, 30, 1}, Case{kDefaultStepCacheBytes, 0, 1}}) {
        StepPictureCache cache(c.ceiling);
        cache.Configure(four, c.interval, 0);
        EXPECT_EQ(cache.capacityFrames(), c.capacity) << c.ceiling << " " << c.interval;
    }
}

TEST(StepPictureCacheTest, KeepsThePicturesBehindThePositionFirst) {
    const PictureSize pane{64, 36};
    StepPictureCache cache(4 * StepPictureCache::PictureBytes(pane));
    cache.Configure({pane, {}, {}, {}}, 30, 10);
    ASSERT_EQ(cache.capacityFrames(), 4);
    EXPECT_EQ(cache.Insert(1, 10, 10), nullptr);  // not shown
    for (int frame : {8, 9, 10, 11}) {
        ASSERT_NE(cache.Insert(0, frame, 10), nullptr);
    }
    EXPECT_EQ(cache.bytesUsed(), 4 * StepPictureCache::PictureBytes(pane));
    EXPECT_FALSE(cache.WouldKeep(0, 12, 10));  // farther ahead than 11
    // Behind the position, 6 is kept rather than 11 ahead of it.
    ASSERT_NE(cache.Insert(0, 6, 10), nullptr);
    EXPECT_EQ(cache.Find(0, 11), nullptr);
    EXPECT_FALSE(cache.WouldKeep(0, 5, 10));  // farther behind than all
    ASSERT_NE(cache.Insert(0, 7, 10), nullptr);
    EXPECT_EQ(cache.Find(0, 6), nullptr);
    for (int frame : {7, 8, 9, 10}) {
        ASSERT_NE(cache.Find(0, frame), nullptr) << frame;
        EXPECT_EQ(cache.Find(0, frame)->frame, frame);
    }
    EXPECT_EQ(cache.bytesUsed(), 4 * StepPictureCache::PictureBytes(pane));
    // A new pane size drops the channel's pictures.
    cache.Configure({PictureSize{32, 18}, {}, {}, {}}, 30, 10);
    EXPECT_EQ(cache.count(0), 0);
}

}  // namespace
}  // namespace kestro
