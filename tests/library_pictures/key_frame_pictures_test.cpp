// The thumbnail and the filmstrip of a recording against the ffmpeg CLI's decode of the same
// channel-0 key frames; only key frames reach the decoder; damaged and unfinished files give
// what decodes and nothing else; the filmstrip's choice of key frames on key frame spacings
// no camera of ours writes.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/pictures/key_frame_pictures.h"
#include "media/demux.h"
#include "media/recording_reader.h"
#include "tests/library_pictures/pictures_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::Recording;

// A scaled key frame of ours against the ffmpeg CLI's: the same decoder and scaler settings
// leave rounding differences only.
constexpr double kMostRawDifference = 2.0;

const std::string& RoadH264() {
    return Recording("20261130_120000_I.CDR",
                     "--channels 2 --seconds 3 --size 640x360 --pictures road");
}
const std::string& FourChannelHevc() {
    return Recording("20261130_121000_I.CDR", "--codec hevc --channels 4 --seconds 11");
}

// Every frame handed to the decoder was a key frame by the ffmpeg CLI's decoder, and every
// picture the decoder gave was one.
void ExpectKeyFramesOnly(const RecordingPictures& pictures, const std::vector<bool>& keyFrames) {
    EXPECT_EQ(pictures.stats.nonKeyPicturesDecoded, 0);
    EXPECT_FALSE(pictures.stats.framesSentToDecoder.empty());
    for (const int64_t frame : pictures.stats.framesSentToDecoder) {
        ASSERT_LT(frame, static_cast<int64_t>(keyFrames.size()));
        EXPECT_TRUE(keyFrames[static_cast<size_t>(frame)]) << "frame " << frame;
    }
}

TEST(KeyFramePictures, ThumbnailIsTheFirstKeyFrameFromOneSecondAsFfmpegDecodesIt) {
    const std::string& path = RoadH264();
    ASSERT_FALSE(path.empty());
    const std::vector<bool> keys = test::KeyFramesOfChannel0(path);
    ASSERT_EQ(keys.size(), 90u);
    int64_t expected = -1;
    for (size_t frame = 0; frame < keys.size(); ++frame) {
        if (keys[frame] && frame / 30.0 >= kThumbnailAfterSec) {
            expected = static_cast<int64_t>(frame);
            break;
        }
    }
    ASSERT_GE(expected, 0);

    const RecordingPictures pictures = ExtractKeyFramePictures(path, kThumbnailPicture);
    ASSERT_TRUE(pictures.thumbnail);
    EXPECT_EQ(pictures.thumbnail->frame, expected);
    EXPECT_EQ(pictures.thumbnail->image.size(), QSize(160, 90));
    const QImage oracle = test::FfmpegPicture(path, expected);
    ASSERT_FALSE(oracle.isNull());
    EXPECT_LT(test::MeanAbsoluteDifference(pictures.thumbnail->image, oracle), kMostRawDifference);
    // One key frame decoded; the file read only about as far as that key frame.
    ExpectKeyFramesOnly(pictures, keys);
    EXPECT_EQ(pictures.stats.framesSentToDecoder, std::vector<int64_t>{expected});
    EXPECT_TRUE(pictures.strip.empty());
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_LT(pictures.stats.bytesRead, static_cast<uint64_t>(file.tellg()) * 2 / 3);
}

TEST(KeyFramePictures, FourChannelHevcFilmstripTakesTheKeyFrameNearestEachGridPoint) {
    const std::string& path = FourChannelHevc();
    ASSERT_FALSE(path.empty());
    const std::vector<bool> keys = test::KeyFramesOfChannel0(path);
    ASSERT_EQ(keys.size(), 330u);

    const RecordingPictures pictures = ExtractKeyFramePictures(path, kAllPictures);
    ExpectKeyFramesOnly(pictures, keys);
    // The reader's key marks are the decoder's key frames: the whole file was read.
    EXPECT_EQ(pictures.stats.keySamples, std::count(keys.begin(), keys.end(), true));
    // Grid points 0, 5 and 10 s of an 11 s recording; key frames every second.
    std::vector<int64_t> frames;
    for (const KeyFramePicture& picture : pictures.strip) {
        frames.push_back(picture.frame);
        EXPECT_EQ(picture.image.size(), QSize(160, 90));
        EXPECT_LT(
            test::MeanAbsoluteDifference(picture.image, test::FfmpegPicture(path, picture.frame)),
            kMostRawDifference)
            << "frame " << picture.frame;
    }
    EXPECT_EQ(frames, (std::vector<int64_t>{0, 150, 300}));
    ASSERT_TRUE(pictures.thumbnail);
    EXPECT_EQ(pictures.thumbnail->frame, 30);
    // Each key frame used was decoded once, nothing else.
    EXPECT_EQ(pictures.stats.framesSentToDecoder.size(), 4u);
    EXPECT_EQ(pictures.stats.picturesDecoded, 4);

    const QImage joined = JoinStrip(pictures.strip);
    EXPECT_EQ(joined.size(), QSize(3 * 160, 90));
    EXPECT_EQ(joined.copy(160, 0, 160, 90), pictures.strip[1].image);
}

TEST(KeyFramePictures, ARecordingShorterThanASecondGivesItsFirstKeyFrame) {
    const std::string& path = Recording("20261130_122000_I.CDR", "--channels 1 --seconds 1");
    ASSERT_FALSE(path.empty());
    const RecordingPictures pictures = ExtractKeyFramePictures(path, kAllPictures);
    ASSERT_TRUE(pictures.thumbnail);
    EXPECT_EQ(pictures.thumbnail->frame, 0);
    ASSERT_EQ(pictures.strip.size(), 1u);
    EXPECT_EQ(pictures.strip[0].frame, 0);
    EXPECT_EQ(pictures.stats.picturesDecoded, 1);
}

// Damaged and unfinished files: what decodes, nothing when nothing does, never a crash.
TEST(KeyFramePictures, DamagedRecordingsGiveWhatDecodes) {
    struct Case {
        const char* name;
        const char* options;
        bool thumbnail;
        size_t leastStrip;
    };
    const Case cases[] = {
        {"20261130_130000_I.CDR", "--channels 2 --seconds 3 --damage empty", false, 0},
        {"20261130_131000_I.CDR", "--channels 2 --seconds 3 --damage truncated", true, 1},
        {"20261130_132000_I.CDR", "--channels 2 --seconds 3 --damage placeholder", true, 1},
        {"20261130_133000_I.CDR", "--channels 4 --seconds 3 --damage corrupt", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string& path = Recording(c.name, c.options);
        ASSERT_FALSE(path.empty());
        const RecordingPictures pictures = ExtractKeyFramePictures(path, kAllPictures);
        EXPECT_EQ(pictures.thumbnail.has_value(), c.thumbnail);
        EXPECT_GE(pictures.strip.size(), c.leastStrip);
        EXPECT_EQ(pictures.stats.nonKeyPicturesDecoded, 0);
    }

    // Files no camera wrote: noise with a recording's name, the first kilobytes of one, a
    // folder, nothing at all.
    const std::string folder = test::ScratchFolder("not-recordings");
    std::vector<char> noise(200000);
    uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    std::ofstream(folder + "/noise.CDR", std::ios::binary).write(noise.data(), 200000);
    std::ifstream whole(RoadH264(), std::ios::binary);
    std::vector<char> head(6000);
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(folder + "/head.CDR", std::ios::binary).write(head.data(), 6000);
    for (const std::string& path :
         {folder + "/noise.CDR", folder + "/head.CDR", folder, folder + "/missing.CDR"}) {
        SCOPED_TRACE(path);
        const RecordingPictures pictures = ExtractKeyFramePictures(path, kAllPictures);
        EXPECT_FALSE(pictures.thumbnail);
        EXPECT_TRUE(pictures.strip.empty());
    }
}

// A writer that marks only its first picture as a key frame (parameter sets once): 100 s of
// channel 0, a key sample and then non-key ones. The thumbnail read gives up waiting for a key
// frame from 1 s at 20 s, takes the first and reads no further; the filmstrip has that one
// picture. Without any key frame the thumbnail read also ends at 20 s.
TEST(KeyFramePictures, OnlyTheFirstPictureAKeyFrameOrNone) {
    std::vector<uint8_t> key;
    std::vector<uint8_t> other;
    {
        RecordingReader reader;
        ChannelInfo channels;
        ASSERT_EQ(reader.OpenRecordingFile(RoadH264(), channels), 1);
        std::vector<uint8_t> buffer(kSampleBufferBytes);
        ForEachSample(reader, buffer, [&](const Sample& sample) {
            if (sample.kind == SampleKind::Video && sample.channel == 0) {
                (key.empty() ? key : other).assign(sample.bytes.begin(), sample.bytes.end());
            }
            return other.empty();
        });
    }
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(other.empty());
    other.resize(other.size() + 2000, 0);  // trailing zero bytes: a file of some megabytes
    std::vector<test::FixturePacket> packets{{0, key}};
    for (int frame = 1; frame < 3000; ++frame) {
        packets.push_back({0, other});
    }
    const std::string path = test::ScratchFolder("one-key") + "/20261130_150000_I.CDR";
    ASSERT_TRUE(
        test::WriteAviFixture(path, {{test::FixtureStream::Video, AV_CODEC_ID_H264}}, packets));
    const uint64_t size = std::filesystem::file_size(path);

    const RecordingPictures thumbnail = ExtractKeyFramePictures(path, kThumbnailPicture);
    ASSERT_TRUE(thumbnail.thumbnail);
    EXPECT_EQ(thumbnail.thumbnail->frame, 0);
    EXPECT_EQ(thumbnail.stats.framesSentToDecoder, std::vector<int64_t>{0});
    EXPECT_LT(thumbnail.stats.bytesRead, size / 3);

    const RecordingPictures all = ExtractKeyFramePictures(path, kAllPictures);
    ASSERT_EQ(all.strip.size(), 1u);
    EXPECT_EQ(all.strip[0].frame, 0);
    EXPECT_EQ(all.thumbnail->frame, 0);
    EXPECT_EQ(all.stats.picturesDecoded, 1);

    // Without that first key frame: no key frame in 20 s, the thumbnail read stops there.
    packets.front() = {0, other};
    const std::string keyless = test::ScratchFolder("no-key") + "/20261130_150100_I.CDR";
    ASSERT_TRUE(
        test::WriteAviFixture(keyless, {{test::FixtureStream::Video, AV_CODEC_ID_H264}}, packets));
    const RecordingPictures none = ExtractKeyFramePictures(keyless, kThumbnailPicture);
    EXPECT_FALSE(none.thumbnail);
    EXPECT_EQ(none.stats.picturesDecoded, 0);
    EXPECT_LT(none.stats.bytesRead, std::filesystem::file_size(keyless) / 3);
}

TEST(KeyFramePictures, AStopRequestedEndsTheReadWithNothing) {
    std::stop_source stop;
    stop.request_stop();
    const RecordingPictures pictures =
        ExtractKeyFramePictures(FourChannelHevc(), kAllPictures, stop.get_token());
    EXPECT_TRUE(pictures.stats.stopped);
    EXPECT_FALSE(pictures.thumbnail);
    EXPECT_TRUE(pictures.strip.empty());
    EXPECT_EQ(pictures.stats.picturesDecoded, 0);
}

// Key frame spacings of other writers: the frames chosen for grid points 0, 5, 10, ...
TEST(StripPlanner, ChoosesTheNearestKeyFrameOfEachGridPointOnce) {
    struct Case {
        const char* what;
        std::vector<double> keySeconds;
        double lengthSec;
        std::vector<int> chosen;  // indices into keySeconds
    };
    const Case cases[] = {
        {"a key frame every second", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, {0, 5, 10}},
        {"every two seconds, points between them", {0, 2, 4, 6, 8, 10}, 11, {0, 2, 5}},
        {"late first key frame", {1.5, 4.9, 9.0}, 10, {0, 1}},
        {"sparse: one key frame for two points", {0, 12}, 14, {0, 1}},
        {"only the first frame is a key frame", {0}, 60, {0}},
        {"a tie goes to the earlier", {0, 4, 6}, 7, {0, 1}},
        {"points after the last key frame take it", {0, 3}, 9, {0, 1}},
        {"the point at the end itself is not one", {0, 3}, 5, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StripPlanner planner(5.0);
        std::vector<int> chosen;
        for (const double seconds : c.keySeconds) {
            for (const int index : planner.AddKeyFrame(seconds)) {
                chosen.push_back(index);
            }
        }
        for (const int index : planner.Finish(c.lengthSec)) {
            chosen.push_back(index);
        }
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST(StripPlanner, AKeyFrameThatDoesNotDecodeHandsItsPointOnAndTheCountStaysBounded) {
    StripPlanner planner(5.0, 3);
    EXPECT_EQ(planner.AddKeyFrame(0), std::vector<int>{0});
    EXPECT_EQ(planner.AddKeyFrame(4.0), std::vector<int>{});
    EXPECT_EQ(planner.AddKeyFrame(7.0), std::vector<int>{1});  // 5 s: 4 is nearer than 7
    EXPECT_TRUE(planner.Replace(1, 2));                        // 4 s failed: 7 s instead
    EXPECT_FALSE(planner.Replace(2, 1));                       // and 4 s is not tried again
    for (double seconds = 8; seconds < 100; seconds += 1) {
        planner.AddKeyFrame(seconds);
    }
    EXPECT_TRUE(planner.full());
    EXPECT_TRUE(planner.AddKeyFrame(200).empty());
}

TEST(StripPlanner, StepKeepsAboutTwelvePicturesForLongerRecordings) {
    EXPECT_DOUBLE_EQ(StripStepSec(0), kStripStepSec);  // length unknown
    EXPECT_DOUBLE_EQ(StripStepSec(30), kStripStepSec);
    EXPECT_DOUBLE_EQ(StripStepSec(60), kStripStepSec);  // 12 pictures
    EXPECT_DOUBLE_EQ(StripStepSec(180), 15.0);
    EXPECT_DOUBLE_EQ(StripStepSec(600), 50.0);
}

}  // namespace
}  // namespace kestro
