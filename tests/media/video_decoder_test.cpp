// The per-channel video decoder on recordings written by cardgen: which pictures reach
// which pane, what is not decoded, how holds, hidden panes and damaged samples are
// survived, and the hardware-mode rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/md5.h>
}

#include "media/video_decoder.h"
#include "tests/cardgen/test_pattern.h"
#include "tests/media/video_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

// These sizes, the rate and the two seconds below repeat the arguments in Generate. Change both
// together, or the frame counts and the reading of frame numbers stop matching the recordings.
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 30;
constexpr int kFrames = 2 * kFps;  // two seconds: key samples at pictures 0 and 30

using test::SampleIndexOf;
using test::VideoSample;
using Recording = test::VideoRecording;

// A two-second recording of 320x180 pictures at 30 per second.
Recording Generate(const test::TempDir& dir, const std::string& codec, int channels) {
    // Codec and channel count are part of the name, for example h264-4.CDR, so several recordings
    // can share one directory without overwriting each other.
    return test::GenerateVideoRecording(dir.file(codec + "-" + std::to_string(channels) + ".CDR"),
                                        "--codec " + codec + " --channels " +
                                            std::to_string(channels) +
                                            " --seconds 2 --size 320x180 --seed 3");
}

// The recordings every test reads, generated once.
class Recordings : public testing::Environment {
  public:
    // Runs inside RUN_ALL_TESTS before the first test, so the static recordings are empty until
    // then and must not be read during static initialisation.
    void SetUp() override {
        h264x4 = Generate(m_dir, "h264", 4);
        hevc1 = Generate(m_dir, "hevc", 1);
    }
    static inline Recording h264x4;
    static inline Recording hevc1;

  private:
    test::TempDir m_dir;
};
// Registration has to happen before RUN_ALL_TESTS, hence the namespace-scope initialiser.
// GoogleTest takes ownership of the environment, so nothing here deletes it; the pointer exists
// only to trigger the call.
[[maybe_unused]] testing::Environment* const kRecordings =
    testing::AddGlobalTestEnvironment(new Recordings);

// Hashes the three planes row by row and takes only the visible bytes of each row, so two equal
// pictures hash the same even when their pitches differ. The result is 16 raw bytes, meant for
// comparing and not for printing.
std::string Md5Of(const YuvPicture& picture) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (int i = 0; i < 3; ++i) {
        // Chroma planes have half the size, rounded up: a 333x187 picture has chroma planes of
        // 167x94. Rounding down would leave the last column and row out of the hash.
        const int w = i == 0 ? picture.width : (picture.width + 1) / 2;
        const int h = i == 0 ? picture.height : (picture.height + 1) / 2;
        for (int row = 0; row < h; ++row) {
            av_md5_update(md5, picture.plane[i] + static_cast<ptrdiff_t>(row) * picture.pitch[i],
                          static_cast<size_t>(w));
        }
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    // The length is passed explicitly because a digest may contain zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The frame number the test pattern writes into a picture of the recording's own size.
int FrameNumberOf(const YuvPicture& picture) {
    // Rebuilds the number by sampling one luma pixel per bit cell: brighter than 180 sets the bit.
    // If only bits 0, 2 and 3 are bright, the result is 1 + 4 + 8 = 13. The cells are located from
    // the picture's size, so a rescaled picture must not be passed in.
    const cardgen::PatternGeometry g = cardgen::GetPatternGeometry(picture.width, picture.height);
    int number = 0;
    for (int bit = 0; bit < cardgen::kFrameNumberBits; ++bit) {
        const int x = cardgen::FrameBitLeft(g, bit) + g.block / 2;
        // The row is one and a half blocks down and the column half a block into the cell, so the
        // sample sits in the middle, away from edges that lossy coding can smear.
        const int y = g.block + g.block / 2;
        if (picture.plane[0][static_cast<ptrdiff_t>(y) * picture.pitch[0] + x] > 180) {
            number |= 1 << bit;
        }
    }
    return number;
}

// Keeps values measured during the PresentPicture call instead of plane pointers, so a test can
// look at them after decoding without relying on the picture's memory.
struct Shown {
    int pane;
    int width;
    int height;
    int leftY;  // luma in the middle of the left half (the channel's colour)
    int frame;  // frame number read from the pattern; -1 when scaled
    std::string md5;
};

// Records every picture handed to it.
class RecordingSink final : public PictureSink {
  public:
    // What the decoder is told about each pane's texture. Tests change an entry before playing, to
    // ask for scaling or, with an empty size, to make the pane take no picture.
    PictureSize paneSize[kPaneCount] = {
        {kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}, {kWidth, kHeight}};
    std::vector<Shown> shown;

    PictureSize PaneTextureSize(int pane) override { return paneSize[pane]; }
    void PresentPicture(int pane, const YuvPicture& picture) override {
        // Every picture must arrive already in the pane's size, so scaling is checked here for all
        // tests that use this sink.
        EXPECT_EQ(picture.width, paneSize[pane].width);
        EXPECT_EQ(picture.height, paneSize[pane].height);
        // Row height / 2 and column width / 4, which is row 90 and column 80 in a 320x180 picture.
        const int leftY =
            picture.plane[0][static_cast<ptrdiff_t>(picture.height / 2) * picture.pitch[0] +
                             picture.width / 4];
        const bool ownSize = picture.width == kWidth && picture.height == kHeight;
        shown.push_back({pane, picture.width, picture.height, leftY,
                         ownSize ? FrameNumberOf(picture) : -1, Md5Of(picture)});
    }

    // Returns copies in the order of presentation, which lets callers compare the result directly
    // with an expected sequence.
    std::vector<Shown> InPane(int pane) const {
        std::vector<Shown> out;
        for (const Shown& s : shown) {
            if (s.pane == pane) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::vector<int> FramesInPane(int pane) const {
        std::vector<int> out;
        for (const Shown& s : InPane(pane)) {
            out.push_back(s.frame);
        }
        return out;
    }
};

// The end is exclusive: Iota(30, 60) holds the 30 numbers 30 to 59, and the result is empty when
// from is not below to.
std::vector<int> Iota(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) {
        out.push_back(i);
    }
    return out;
}

// A decoder with every pane shown at the recording's size, playing.
struct Player {
    // The decoder is built from the state and the sink, so it is declared after them: members are
    // constructed in this order and destroyed in reverse, and both outlive it.
    EngineState state;
    RecordingSink sink;
    VideoDecoder decoder{state, sink};

    Player() {
        state.m_playbackRunning = true;
        for (int p = 0; p < kPaneCount; ++p) {
            // The rectangle is given as left, top, right, bottom. It must not be empty, because a
            // pane with an empty rectangle is not decoded.
            state.setPaneRect(p, {0, 0, kWidth, kHeight});
        }
    }

    // Plays `recording` through the decoder; `before(i)` runs before sample i.
    void Play(const Recording& recording, const std::function<void(size_t)>& before = {}) {
        // Preparing on each call lets one Player play several recordings in turn. The sink is not
        // cleared in between, so its pictures add up.
        decoder.PrepareVideoDecoders(recording.codec);
        for (size_t i = 0; i < recording.samples.size(); ++i) {
            if (before) {
                before(i);
            }
            const VideoSample& s = recording.samples[i];
            decoder.DecodeSample(s.channel, s.bytes.data(), s.bytes.size());
        }
        // Brings out the pictures still held back when the samples end. Without it the last ones
        // would be missing and the tests that expect all 60 would fail.
        decoder.FlushVideoDecoders();
    }
};

// Looks up a picture's position among the interleaved samples of all channels. An index at or past
// the end means it was not found. That is only an EXPECT, since ASSERT cannot be used in a
// function that returns a value, so the test carries on after the failure.
size_t SampleIndex(const Recording& recording, int channel, int picture) {
    const size_t index = SampleIndexOf(recording, channel, picture);
    EXPECT_LT(index, recording.samples.size()) << "picture " << picture << " of " << channel;
    return index;
}

TEST(VideoDecoder, ChannelsGoToTheirPanesWithEveryPicture) {
    Player player;
    player.Play(Recordings::h264x4);
    ASSERT_EQ(player.decoder.codecLabel(), std::string("H264"));
    for (int c = 0; c < kChannelCount; ++c) {
        // Channel and pane numbers differ: the cases further down show channel 1 in pane 3 and
        // channel 3 in pane 1, while 0 and 2 keep their number.
        const int pane = kChannelPane[c];
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(player.sink.FramesInPane(pane), Iota(0, kFrames));
        for (const Shown& s : player.sink.InPane(pane)) {
            // The tolerance leaves room for the small luma errors of lossy coding.
            EXPECT_NEAR(s.leftY, cardgen::kChannelColours[c].y, 6);
        }
        EXPECT_EQ(player.decoder.channel(c).packetsSent, kFrames);
    }
}

TEST(VideoDecoder, CodecOfTheFirstStreamChoosesDecoderAndLabel) {
    struct Case {
        AVCodecID id;
        AVCodecID decoder;
        const char* label;
    };
    // H.264 is also the fallback: MPEG-4 and an unknown codec both end up with the H.264 decoder
    // and its label, and only HEVC chooses another one.
    const Case cases[] = {
        {AV_CODEC_ID_H264, AV_CODEC_ID_H264, "H264"},
        {AV_CODEC_ID_HEVC, AV_CODEC_ID_HEVC, "H265"},
        {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, "H264"},
        {AV_CODEC_ID_NONE, AV_CODEC_ID_H264, "H264"},
    };
    EngineState state;
    RecordingSink sink;
    VideoDecoder decoder(state, sink);
    EXPECT_STREQ(decoder.codecLabel(), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(avcodec_get_name(c.id));
        decoder.PrepareVideoDecoders(c.id);
        EXPECT_STREQ(decoder.codecLabel(), c.label);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // Must be an ASSERT, because the next line dereferences the channel's decoder.
            ASSERT_TRUE(decoder.hasDecoder(ch));
            EXPECT_EQ(decoder.channel(ch).decoder->id, c.decoder);
        }
        // One decoder object serves all cases, so this also shows that it can be prepared again
        // after a release.
        decoder.ReleaseVideoDecoders();
        EXPECT_FALSE(decoder.hasDecoder(0));
    }
}

TEST(VideoDecoder, HevcRecordingDecodesEveryPicture) {
    Player player;
    player.Play(Recordings::hevc1);
    EXPECT_STREQ(player.decoder.codecLabel(), "H265");
    EXPECT_EQ(player.sink.FramesInPane(0), Iota(0, kFrames));
    // The recording has a single channel, so the other panes must stay empty.
    for (int p = 1; p < kPaneCount; ++p) {
        EXPECT_TRUE(player.sink.InPane(p).empty());
    }
}

TEST(VideoDecoder, PicturesAreScaledToTheSinksPaneSize) {
    Player player;
    // One size is odd in both directions and slightly larger than the source, the other is exactly
    // half of it. The sink checks the sizes themselves; the counts below make sure that no picture
    // got lost in scaling.
    player.sink.paneSize[0] = {333, 187};
    player.sink.paneSize[3] = {160, 90};
    player.Play(Recordings::h264x4);
    ASSERT_EQ(player.sink.InPane(0).size(), size_t{kFrames});
    ASSERT_EQ(player.sink.InPane(3).size(), size_t{kFrames});
    // The frame number cannot be read from a scaled picture, but the flat colour of the left half
    // survives scaling. Pane 3 must show the colour of channel 1.
    EXPECT_NEAR(player.sink.InPane(3)[5].leftY, cardgen::kChannelColours[1].y, 6);
}

TEST(VideoDecoder, PanesThatTakeNoPictureAreNotDecoded) {
    struct Case {
        const char* name;
        int selected;       // m_selectedChannel
        int emptyRectPane;  // pane with an empty rectangle, or -1
        int noTexturePane;  // pane whose sink size is empty, or -1
        std::vector<int> shownChannels;
    };
    // Despite its name, m_selectedChannel is compared with pane numbers: the value 3 leaves
    // channel 1 visible, and -1 selects no single pane. The last column lists channels, so the
    // pane-to-channel mapping has to be applied when adding a case.
    const Case cases[] = {
        {"pane 3 alone", 3, -1, -1, {1}},
        {"pane 0 alone", 0, -1, -1, {0}},
        {"pane 2 zero width", -1, 2, -1, {0, 1, 3}},
        {"pane 1 without texture", -1, -1, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player;
        player.state.m_selectedChannel = c.selected;
        if (c.emptyRectPane >= 0) {
            // Left and right are both 10, so the width is zero although the height is 90.
            player.state.setPaneRect(c.emptyRectPane, {10, 10, 10, 100});
        }
        if (c.noTexturePane >= 0) {
            player.sink.paneSize[c.noTexturePane] = {};
        }
        player.Play(Recordings::h264x4);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const bool shown = std::find(c.shownChannels.begin(), c.shownChannels.end(), ch) !=
                               c.shownChannels.end();
            // Zero packets sent proves that the samples are skipped before the decoder, not merely
            // that finished pictures are thrown away.
            EXPECT_EQ(player.decoder.channel(ch).packetsSent, shown ? kFrames : 0) << ch;
            EXPECT_EQ(player.sink.InPane(kChannelPane[ch]).size(), shown ? size_t{kFrames} : 0)
                << ch;
        }
    }
}

TEST(VideoDecoder, PacketHookRunsOncePerPictureButNotWhileTheDecoderFills) {
    for (int threads : {1, 2, 3}) {
        Player player;
        player.decoder.setDecoderThreads(threads);
        // A channel whose hook never runs gets no entry, so comparing whole maps catches missing
        // and unexpected channels as well as wrong counts. With three threads, a channel's 60
        // packets give 58 timed steps and the flush adds the other 2.
        std::map<int, int> calls;
        player.decoder.setPacketDecodedHook([&](int channel) { ++calls[channel]; });
        player.Play(Recordings::h264x4);
        // The first threads - 1 packets of a channel yield no picture and are not timed; the
        // threads - 1 pictures still held after the last packet are timed as they come out.
        EXPECT_EQ(calls,
                  (std::map<int, int>{{0, kFrames}, {1, kFrames}, {2, kFrames}, {3, kFrames}}))
            << "threads " << threads;
    }
}

TEST(VideoDecoder, HeldPicturesAreDroppedAndDecodingGoesOn) {
    const Recording& recording = Recordings::h264x4;
    // The hold is a range of samples across all channels, starting at channel 0's picture 10 and
    // ending just before its picture 15, so exactly five of that channel's packets fall into it.
    const size_t holdFrom = SampleIndex(recording, 0, 10);
    const size_t holdTo = SampleIndex(recording, 0, 15);
    for (int threads : {1, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Player player;
        player.decoder.setDecoderThreads(threads);
        player.Play(recording,
                    [&](size_t i) { player.state.m_paused = i >= holdFrom && i < holdTo; });
        // Holding does not stop decoding: all packets still go in, which keeps the reference
        // pictures intact for what follows the hold.
        EXPECT_EQ(player.decoder.channel(0).packetsSent, kFrames);
        // The five pictures decoded while held are missing, and only those: the pictures
        // before and after the hold are all there, in order.
        const std::vector<int> frames = player.sink.FramesInPane(0);
        ASSERT_EQ(frames.size(), size_t{kFrames - 5});
        // Finds the first place where the frame number no longer equals its index. Held-back
        // pictures come out later than their packets, so the gap may start before 10: if it starts
        // at 8, pictures 8 to 12 are missing and the rest must run from 13 to 59.
        size_t gap = 0;
        while (gap < frames.size() && frames[gap] == static_cast<int>(gap)) {
            ++gap;
        }
        EXPECT_GE(gap, 5u);
        EXPECT_EQ(std::vector<int>(frames.begin() + gap, frames.end()),
                  Iota(static_cast<int>(gap) + 5, kFrames));
    }
}

TEST(VideoDecoder, HiddenPaneResumesAtTheNextKeySample) {
    const Recording& recording = Recordings::h264x4;
    // Channel 1 (pane 3) is hidden while pictures 5..9 of channel 0 are played.
    const size_t hideFrom = SampleIndex(recording, 0, 5);
    const size_t hideTo = SampleIndex(recording, 0, 10);
    Player player;
    // Selecting pane 0 hides all the others for the length of the window, and -1 shows them again.
    player.Play(recording, [&](size_t i) {
        player.state.m_selectedChannel = i >= hideFrom && i < hideTo ? 0 : -1;
    });
    const std::vector<int> frames = player.sink.FramesInPane(3);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), kFrames - 1);
    // Before the pane was hidden everything; after it nothing before the key picture 30,
    // and from there on every picture again, each the same as in a plain run.
    const auto resumed = std::find(frames.begin(), frames.end(), kFps);
    ASSERT_NE(resumed, frames.end());
    EXPECT_EQ(std::vector<int>(resumed, frames.end()), Iota(kFps, kFrames));
    // The window is measured in channel 0's pictures, so the exact picture at which channel 1
    // stops is not fixed here; it only has to lie before the window's end.
    for (auto it = frames.begin(); it != resumed; ++it) {
        EXPECT_LT(*it, 10);
    }
    Player plain;
    plain.Play(recording);
    const std::vector<Shown> got = player.sink.InPane(3);
    const std::vector<Shown> want = plain.sink.InPane(3);
    // Both runs are aligned from their ends, because the hidden run is shorter. The last 30
    // entries of each are pictures 30 to 59, which in the plain run start at index 30.
    for (size_t k = 0; k < kFps; ++k) {
        EXPECT_EQ(got[got.size() - kFps + k].md5, want[want.size() - kFps + k].md5) << k;
    }
}

TEST(VideoDecoder, NewSeekSerialShowsNothingFromTheOldPosition) {
    const Recording& recording = Recordings::h264x4;
    const size_t seekFrom = SampleIndex(recording, 0, 15);
    const size_t seekTo = SampleIndex(recording, 0, kFps);  // a key sample of every channel
    for (int threads : {1, 2}) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + (reset ? ", reset" : ""));
            Player player;
            player.decoder.setDecoderThreads(threads);
            int timed = 0;  // channel-0 packets and pictures the decoder thread would pace
            player.decoder.setPacketDecodedHook([&](int channel) { timed += channel == 0; });
            player.decoder.PrepareVideoDecoders(recording.codec);
            uint32_t serial = 0;  // the seek serial the samples are taken under
            // Plays up to channel 0's picture 14, then jumps straight to its picture 30. The
            // samples in between are never passed to the decoder, as after a seek.
            for (size_t i = 0; i < recording.samples.size();
                 i = i + 1 == seekFrom ? seekTo : i + 1) {
                // With reset the serial changes exactly at the first sample of the new position.
                // Without it the serial stays 0 and the decoder is not told about the jump.
                if (i == seekTo && reset) {
                    serial = 1;
                }
                const VideoSample& s = recording.samples[i];
                player.decoder.DecodeSample(s.channel, s.bytes.data(), s.bytes.size(), serial);
            }
            // The flush needs the same serial as the last samples, as it belongs to the same
            // position.
            player.decoder.FlushVideoDecoders(serial);
            const std::vector<int> frames = player.sink.FramesInPane(0);
            const auto seek = std::find(frames.begin(), frames.end(), kFps);
            ASSERT_NE(seek, frames.end());
            EXPECT_EQ(std::vector<int>(seek, frames.end()), Iota(kFps, kFrames));
            // Whatever the parser and decoder still held came out before the new position,
            // or (without the reset) as stale pictures after the seek.
            const bool staleAfterSeek =
                std::any_of(frames.begin(), seek, [&](int f) { return f >= 15 - threads; });
            // The threshold follows the delay: with one thread picture 14 is still held at the
            // jump, with two threads 13 and 14 are. They must appear before picture 30 only when
            // the serial did not change.
            EXPECT_EQ(staleAfterSeek, !reset);
            if (reset) {
                // The decoder refilling after the reset costs no frame periods: one timed
                // step per picture, so the first picture at the new position comes at once.
                EXPECT_EQ(timed, static_cast<int>(frames.size()));
            }
        }
    }
}

TEST(VideoDecoder, DamagedSampleCostsAtMostItsOwnPictures) {
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"bytes scrambled",
         [](std::vector<uint8_t>& b) {
             // The first third stays intact, so the sample still begins like a valid one. The
             // arithmetic wraps at 256: a byte of 10 gives 1317, stored as 37. Being a fixed
             // formula, it does the same damage in each run.
             for (size_t i = b.size() / 3; i < b.size(); ++i) {
                 b[i] = static_cast<uint8_t>(b[i] * 131 + 7);
             }
         }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"garbage unit",
         [](std::vector<uint8_t>& b) {
             b = {0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x21, 0x99};
         }},
        {"start code only",
         [](std::vector<uint8_t>& b) {
             b = {0, 0, 0, 1};
         }},
    };
    // Pointers avoid copying whole recordings into the list, and they are taken here because the
    // recordings are filled only once the tests run.
    for (const Recording* recording : {&Recordings::h264x4, &Recordings::hevc1}) {
        Player plain;
        plain.Play(*recording);
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(avcodec_get_name(recording->codec)) + ": " + damage.name);
            // The damage goes into a copy, since the other tests share the original.
            Recording damaged = *recording;
            damage.apply(damaged.samples[SampleIndex(damaged, 0, 12)].bytes);
            Player player;
            player.Play(damaged);
            const std::vector<Shown> got = player.sink.InPane(0);
            const std::vector<Shown> want = plain.sink.InPane(0);
            // Pictures 12..29 may suffer (they refer to the damaged one); the key picture 30
            // and all after it are whole again.
            int differing = 0;
            for (size_t k = 0; k < std::min(got.size(), want.size()); ++k) {
                differing += got[k].md5 != want[k].md5;
            }
            // Guards against a test that passes for nothing: if the damage changed no picture, the
            // checks below would prove little.
            EXPECT_TRUE(differing > 0 || got.size() != want.size()) << "no damage done";
            // At most the damaged picture itself may be lost, so 59 or 60 pictures are accepted,
            // and never more than in the plain run.
            ASSERT_GE(got.size(), want.size() - 1);
            ASSERT_LE(got.size(), want.size());
            for (size_t k = 0; k < kFps; ++k) {
                // Counting from the end allows for one lost picture: with 59 pictures, picture 30
                // is at index 29 here and at index 30 in the plain run.
                EXPECT_EQ(got[got.size() - kFps + k].md5, want[want.size() - kFps + k].md5) << k;
            }
            // Pictures 0 to 11 precede the damaged one, so they are aligned from the start.
            for (size_t k = 0; k < 12; ++k) {
                EXPECT_EQ(got[k].md5, want[k].md5) << k;
            }
            // The other channels never notice.
            for (int p = 1; p < kPaneCount; ++p) {
                ASSERT_EQ(player.sink.InPane(p).size(), plain.sink.InPane(p).size());
                for (size_t k = 0; k < plain.sink.InPane(p).size(); ++k) {
                    EXPECT_EQ(player.sink.InPane(p)[k].md5, plain.sink.InPane(p)[k].md5);
                }
            }
        }
    }
}

TEST(VideoDecoder, DecoderThreadsShowTheSamePictures) {
    Player single;
    single.Play(Recordings::h264x4);
    for (int threads : {2, 3}) {
        Player threaded;
        threaded.decoder.setDecoderThreads(threads);
        threaded.Play(Recordings::h264x4);
        ASSERT_EQ(threaded.sink.shown.size(), single.sink.shown.size());
        // Compared pane by pane, so only the order within a pane has to match; how the panes'
        // pictures interleave is left open.
        for (int p = 0; p < kPaneCount; ++p) {
            const std::vector<Shown> a = single.sink.InPane(p);
            const std::vector<Shown> b = threaded.sink.InPane(p);
            ASSERT_EQ(a.size(), b.size());
            for (size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].md5, b[k].md5) << "threads " << threads << " pane " << p;
            }
        }
    }
}

TEST(VideoDecoder, PreparedAgainForEveryRecording) {
    Player player;
    player.Play(Recordings::hevc1);
    player.Play(Recordings::h264x4);
    EXPECT_STREQ(player.decoder.codecLabel(), "H264");
    // The sink keeps the pictures of both runs: pane 0 gets 60 from each recording, while pane 3
    // gets pictures only from the four-channel one.
    EXPECT_EQ(player.sink.InPane(0).size(), size_t{2 * kFrames});
    EXPECT_EQ(player.sink.InPane(3).size(), size_t{kFrames});
}

TEST(VideoDecoder, SamplesOfChannelsWithoutDecoderAreIgnored) {
    Player player;
    const VideoSample& s = Recordings::h264x4.samples[0];
    player.decoder.DecodeSample(s.channel, s.bytes.data(), s.bytes.size());  // not prepared
    // From here on decoders exist, so the following calls are ignored because of their channel
    // number or missing data, not for want of preparation.
    player.decoder.PrepareVideoDecoders(AV_CODEC_ID_H264);
    player.decoder.DecodeSample(4, s.bytes.data(), s.bytes.size());
    player.decoder.DecodeSample(-1, s.bytes.data(), s.bytes.size());
    // The length is deliberately not zero, so the null pointer alone must be enough to reject the
    // sample.
    player.decoder.DecodeSample(0, nullptr, 100);
    // Flushing decoders that never received a sample must not produce a picture either.
    player.decoder.FlushVideoDecoders();
    EXPECT_TRUE(player.sink.shown.empty());
}

// Hardware decoding

TEST(HardwareDecoding, SpeedSkipsFollowTheReadIndex) {
    struct Case {
        int exponent;
        std::vector<int> drawn;  // indices 0..19 that are drawn
    };
    // Samples are drawn in pairs: for a positive exponent e, one pair out of every 2^e is kept.
    // Index 5 belongs to pair 2, which is drawn at exponent 1 because 2 is a multiple of 2, but
    // skipped at exponent 2 because it is not a multiple of 4. Zero and negative exponents skip
    // nothing.
    const Case cases[] = {
        {-3, Iota(0, 20)},
        {0, Iota(0, 20)},
        {1, {0, 1, 4, 5, 8, 9, 12, 13, 16, 17}},
        {2, {0, 1, 8, 9, 16, 17}},
    };
    for (const Case& c : cases) {
        std::vector<int> drawn;
        for (int index = 0; index < 20; ++index) {
            if (!VideoDecoder::HardwareSkipsSample(index, c.exponent)) {
                drawn.push_back(index);
            }
        }
        EXPECT_EQ(drawn, c.drawn) << "exponent " << c.exponent;
    }
}

TEST(HardwareDecoding, AcceptedDeviceTypesAndTheirPixelFormats) {
    // AV_PIX_FMT_NONE marks a type that is not accepted. QSV and DRM are in this group although
    // FFmpeg has pixel formats for them.
    const std::pair<AVHWDeviceType, AVPixelFormat> cases[] = {
        {AV_HWDEVICE_TYPE_VDPAU, AV_PIX_FMT_VDPAU},
        {AV_HWDEVICE_TYPE_CUDA, AV_PIX_FMT_CUDA},
        {AV_HWDEVICE_TYPE_VAAPI, AV_PIX_FMT_VAAPI},
        {AV_HWDEVICE_TYPE_DXVA2, AV_PIX_FMT_DXVA2_VLD},
        {AV_HWDEVICE_TYPE_VIDEOTOOLBOX, AV_PIX_FMT_VIDEOTOOLBOX},
        {AV_HWDEVICE_TYPE_D3D11VA, AV_PIX_FMT_D3D11},
        {AV_HWDEVICE_TYPE_QSV, AV_PIX_FMT_NONE},
        {AV_HWDEVICE_TYPE_DRM, AV_PIX_FMT_NONE},
        {AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_NONE},
    };
    for (const auto& [type, format] : cases) {
        EXPECT_EQ(VideoDecoder::HardwarePixelFormat(type), format) << type;
    }
}

TEST(HardwareDecoding, WithoutDeviceNoChannelIsPrepared) {
    // Whether a VAAPI device can be opened depends on the machine, so the test probes first and
    // derives its expectation from the result. It can therefore run with or without such hardware.
    AVBufferRef* probe = nullptr;
    const bool deviceAvailable =
        av_hwdevice_ctx_create(&probe, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) >= 0;
    // Also correct after a failed probe, since av_buffer_unref accepts a pointer to a null
    // reference.
    av_buffer_unref(&probe);

    Player player;
    player.state.m_softwareDecode = false;
    player.Play(Recordings::h264x4);
    // Mode, device type and pixel format are reported even when no device could be opened, so they
    // do not tell whether decoding works; hasDecoder does.
    EXPECT_TRUE(player.decoder.hardwareMode());
    EXPECT_EQ(player.decoder.hwDeviceType(), AV_HWDEVICE_TYPE_VAAPI);
    EXPECT_EQ(player.decoder.hwPixelFormat(), AV_PIX_FMT_VAAPI);
    for (int c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(player.decoder.hasDecoder(c), deviceAvailable) << c;
    }
    if (!deviceAvailable) {
        EXPECT_TRUE(player.sink.shown.empty());
        // The label comes from the codec and is set even though no channel has a decoder.
        EXPECT_STREQ(player.decoder.codecLabel(), "H264");
    }
    // The mode is read when decoders are prepared.
    player.state.m_softwareDecode = true;
    EXPECT_TRUE(player.decoder.hardwareMode());
    player.decoder.PrepareVideoDecoders(AV_CODEC_ID_H264);
    EXPECT_FALSE(player.decoder.hardwareMode());
    // Software decoders need no device, so this holds on every machine.
    EXPECT_TRUE(player.decoder.hasDecoder(3));
}

TEST(HardwareDecoding, FormatCallbackTakesOnlyTheDevicesFormat) {
    EngineState state;
    state.m_softwareDecode = false;
    RecordingSink sink;
    VideoDecoder decoder(state, sink);
    // Sets the expected pixel format, which the callback compares against. This works without a
    // device, so the test needs no hardware.
    decoder.PrepareVideoDecoders(AV_CODEC_ID_H264);
    ASSERT_EQ(decoder.hwPixelFormat(), AV_PIX_FMT_VAAPI);

    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    ASSERT_NE(context, nullptr);
    // The callback is static and finds its decoder through the context's opaque pointer. Nothing
    // is decoded here, so a context without a codec is enough.
    context->opaque = &decoder;
    // FFmpeg passes the offered formats as a list ended by AV_PIX_FMT_NONE, so each array needs
    // that last entry.
    const AVPixelFormat withDevice[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    const AVPixelFormat softwareOnly[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    const AVPixelFormat otherDevice[] = {AV_PIX_FMT_CUDA, AV_PIX_FMT_VDPAU, AV_PIX_FMT_NONE};
    EXPECT_EQ(VideoDecoder::SelectHardwareFormat(context, withDevice), AV_PIX_FMT_VAAPI);
    // A list without the device's format is refused with AV_PIX_FMT_NONE; the callback does not
    // fall back to a software format.
    EXPECT_EQ(VideoDecoder::SelectHardwareFormat(context, softwareOnly), AV_PIX_FMT_NONE);
    EXPECT_EQ(VideoDecoder::SelectHardwareFormat(context, otherDevice), AV_PIX_FMT_NONE);
    // Without a decoder behind the context there is no format to compare with, so even a list that
    // contains VAAPI is refused.
    context->opaque = nullptr;
    EXPECT_EQ(VideoDecoder::SelectHardwareFormat(context, withDevice), AV_PIX_FMT_NONE);
    avcodec_free_context(&context);
}

}  // namespace
}  // namespace kestro
