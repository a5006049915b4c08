/*
 * Checks how the packets of a recording become classified samples. Apart from the parameter set
 * test, which works on bare byte arrays, the tests write a small AVI file to a temporary
 * directory, open it with RecordingReader and read it back through ReadSample or ForEachSample.
 * Samples come back in the order the packets were written, so expectations are indexed by packet
 * position. A dropped packet still takes its place, with status Ok and kind None, whereas
 * EndOfFile and Failed end the sequence. Samples point into the one buffer the caller passes in,
 * so ReadAll copies each payload out before reading on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/demux.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::FixturePacket;
using test::FixtureStream;
using test::FixtureStreamSpec;
using Bytes = std::vector<uint8_t>;

// Pads a header with filler to give it a realistic length. The filler byte is non-zero, so it
// cannot form a second start code behind the header. The result is head.size() + fill bytes: a
// 5-byte header with the default fill gives 13, the kind of size the tests below expect.
Bytes Concat(Bytes head, size_t fill = 8) {
    head.resize(head.size() + fill, 0xAB);
    return head;
}

// An owning copy of one Sample. It stays valid after the shared buffer has been reused for the
// next read.
struct Read {
    DemuxStatus status;
    SampleKind kind;
    uint8_t channel;
    bool key;
    Bytes payload;
};

// Opens `path` and reads every sample until a non-Ok status (that status included).
std::vector<Read> ReadAll(const std::string& path, size_t bufferBytes = kSampleBufferBytes,
                          PayloadCopy copy = PayloadCopy::All) {
    RecordingReader reader;
    ChannelInfo info;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void. After a failed open the loop below still runs, and the caller's check on the
    // number of reads has to stop the test.
    EXPECT_EQ(reader.OpenRecordingFile(path, info), 1) << path;
    std::vector<Read> reads;
    Bytes buffer(bufferBytes);
    // The bound keeps a reader that never reports an end from hanging the test. The last entry
    // would then be an Ok one, and the callers' size checks would fail.
    for (int guard = 0; guard < 10000; ++guard) {
        const Sample sample = ReadSample(reader, buffer, copy);
        Read r{sample.status, sample.kind, sample.channel, sample.key, {}};
        if (sample.ok()) {
            EXPECT_LE(sample.bytes.size(), buffer.size());
            // The bytes lie in the caller's buffer, from its start.
            if (!sample.bytes.empty()) {
                EXPECT_EQ(sample.bytes.data(), buffer.data());
            }
            // The copy has to happen here: the next ReadSample call gets the same buffer and may
            // overwrite these bytes.
            r.payload.assign(sample.bytes.begin(), sample.bytes.end());
        } else {
            EXPECT_TRUE(sample.bytes.empty());
        }
        // Stored before the status check, so a file with n packets that is read to its end gives n
        // + 1 entries, the last being EndOfFile.
        reads.push_back(r);
        if (!sample.ok()) {
            break;
        }
    }
    return reads;
}

TEST(StartsWithParameterSet, HeaderByteDependsOnCodec) {
    struct Case {
        Bytes payload;
        AVCodecID codec;
        bool key;
    };
    // The H.264 cases pin the whole header byte. 0x67, 0x27 and 0x47 share the low five bits (NAL
    // unit type 7) and differ only in the reference bits above them, yet only 0x67 counts. A check
    // that masks out the type would break the second and third of these. Both start code lengths,
    // three and four bytes, have to work for either codec.
    const Case cases[] = {
        {{0, 0, 1, 0x67, 0x42}, AV_CODEC_ID_H264, true},
        {{0, 0, 0, 1, 0x67, 0x42}, AV_CODEC_ID_H264, true},
        {{0, 0, 0, 1, 0x27, 0x42}, AV_CODEC_ID_H264, false},
        {{0, 0, 0, 1, 0x47, 0x42}, AV_CODEC_ID_H264, false},
        {{0, 0, 0, 1, 0x65, 0x88}, AV_CODEC_ID_H264, false},
        {{0, 0, 0, 1, 0x40, 0x01}, AV_CODEC_ID_HEVC, true},
        {{0, 0, 1, 0x40, 0x01}, AV_CODEC_ID_HEVC, true},
        {{0, 0, 0, 1, 0x26, 0x01}, AV_CODEC_ID_HEVC, false},
        {{0, 0, 0, 1, 0x67, 0x42}, AV_CODEC_ID_HEVC, false},
        {{0, 0, 0, 1, 0x40, 0x01}, AV_CODEC_ID_H264, false},
        {{0, 0, 0, 1}, AV_CODEC_ID_H264, false},  // ends before the header byte
        {{0, 0, 1}, AV_CODEC_ID_H264, false},
        {{}, AV_CODEC_ID_H264, false},
    };
    // Bound by reference on purpose: the failure message gets the case index from the address of c
    // within the array.
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWithParameterSet(c.payload, c.codec), c.key)
            << "case " << (&c - cases) << " codec " << c.codec;
    }
}

// Video samples through a real file: key marks, drops, channel numbering by stream index.
TEST(ReadSample, VideoKeyMarksAndDrops) {
    struct Case {
        AVCodecID codec;
        Bytes payload;
        SampleKind kind;
        bool key;
        // Payload size expected back, 0 when the sample is dropped.
        size_t size;
    };
    // A payload of a single zero byte still passes as a picture without a key mark, while one that
    // starts with 0x01 is dropped. The sizes are header plus 8 filler bytes, so the 6-byte HEVC
    // headers give 14.
    const Case cases[] = {
        {AV_CODEC_ID_H264, Concat({0, 0, 1, 0x67}), SampleKind::Video, true, 12},
        {AV_CODEC_ID_H264, Concat({0, 0, 0, 1, 0x67}), SampleKind::Video, true, 13},
        {AV_CODEC_ID_H264, Concat({0, 0, 0, 1, 0x27}), SampleKind::Video, false, 13},
        {AV_CODEC_ID_H264, {0x00}, SampleKind::Video, false, 1},
        {AV_CODEC_ID_H264, Concat({0x01, 0, 0}), SampleKind::None, false, 0},
        {AV_CODEC_ID_HEVC, Concat({0, 0, 0, 1, 0x40, 0x01}), SampleKind::Video, true, 14},
        {AV_CODEC_ID_HEVC, Concat({0, 0, 0, 1, 0x26, 0x01}), SampleKind::Video, false, 14},
        // No decoder for the first video stream: no parser, so never a key sample.
        {AV_CODEC_ID_NONE, Concat({0, 0, 0, 1, 0x67}), SampleKind::Video, false, 13},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        const std::string path = dir.file("v.CDR");
        // A valid first sample so the muxer accepts the stream, then the one under test.
        const Bytes first = Concat({0, 0, 0, 1, 0x09});
        ASSERT_TRUE(test::WriteAviFixture(path, {{FixtureStream::Video, c.codec}},
                                          {{0, first}, {0, c.payload}}));
        const auto reads = ReadAll(path);
        // First sample, sample under test, end of file. The count is the same for a dropped
        // sample, since a drop is reported and not skipped, and it guards the indexing below.
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[1].status, DemuxStatus::Ok);
        EXPECT_EQ(reads[1].kind, c.kind);
        EXPECT_EQ(reads[1].key, c.key);
        EXPECT_EQ(reads[1].payload.size(), c.size);
        if (c.kind == SampleKind::Video) {
            EXPECT_EQ(reads[1].payload, c.payload);
        }
        EXPECT_EQ(reads[2].status, DemuxStatus::EndOfFile);
    }
}

// Samples without a channel of their own carry the last video channel.
TEST(ReadSample, ChannelIsStreamIndexAndOnlyVideoChangesIt) {
    test::TempDir dir;
    const std::string path = dir.file("20261130_120000_E.CDR");
    const Bytes key = Concat({0, 0, 0, 1, 0x67});
    const Bytes gps = {'$', 'G', 'P', 'R', 'M', 'C', '\r', '\n'};
    ASSERT_TRUE(test::WriteAviFixture(path,
                                      {{FixtureStream::Video},
                                       {FixtureStream::Video},
                                       {FixtureStream::Audio},
                                       {FixtureStream::Record}},
                                      {{0, key}, {1, key}, {2, Bytes(16, 0)}, {3, gps}, {0, key}}));
    const auto reads = ReadAll(path);
    ASSERT_EQ(reads.size(), 6u);
    const SampleKind kinds[] = {SampleKind::Video, SampleKind::Video, SampleKind::Audio,
                                SampleKind::Text, SampleKind::Video};
    // Audio is stream 2 and the record stream is 3, but both report 1 because the last picture
    // before them came from stream 1. The final picture on stream 0 sets the channel back to 0.
    const uint8_t channels[] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reads[i].status, DemuxStatus::Ok) << i;
        EXPECT_EQ(reads[i].kind, kinds[i]) << i;
        EXPECT_EQ(reads[i].channel, channels[i]) << i;
    }
    EXPECT_EQ(reads[2].payload, Bytes(16, 0));
    EXPECT_EQ(reads[3].payload, gps);
    EXPECT_EQ(reads[5].status, DemuxStatus::EndOfFile);
}

TEST(ReadSample, SensorAndTextRecords) {
    test::TempDir dir;
    const std::string path = dir.file("r.CDR");
    // Builds an 'N' record: the tag, then each value as 16 bits with the low byte first. 2560
    // (0x0A00) becomes 0x00, 0x0A, so six values make 13 bytes.
    auto n = [](std::initializer_list<int> v) {
        Bytes b{'N'};
        for (int x : v) {
            b.push_back(static_cast<uint8_t>(x & 0xFF));
            b.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
        }
        return b;
    };
    const Bytes gps = {'$', 'G', 'N', 'R', 'M', 'C', ',', '*', '\r', '\n'};
    ASSERT_TRUE(test::WriteAviFixture(
        path, {{FixtureStream::Video}, {FixtureStream::Record}},
        {{0, Concat({0, 0, 0, 1, 0x67})},
         {1, {'M', 0x80, 0x00, 0xFF}},
         {1, n({2048, 2560, 1536, 4095, 0, 2049})},
         {1, {'V'}},
         {1, {'V', 'F', 'W', '1'}},
         {1, gps},
         {1, {'M', 0x80}},  // shorter than its layout: dropped, reading goes on
         {1, n({2048})},
         {1, {'Q', 1, 2}},  // unknown tag ends the recording
         {0, Concat({0, 0, 0, 1, 0x67})}}));
    const auto reads = ReadAll(path);
    // Ten packets are written but only nine reads come back: the 'Q' packet at index 8 fails,
    // ReadAll stops there, and the last picture is not reached.
    ASSERT_EQ(reads.size(), 9u);

    SensorSample m;
    ASSERT_EQ(reads[1].kind, SampleKind::Sensor);
    ASSERT_TRUE(DecodeSensorSample(reads[1].payload, m));
    EXPECT_FALSE(m.sixAxis);
    // Each axis is 128 minus the stored byte: 0x80 gives 0, 0x00 gives 128 and 0xFF gives -127.
    // The range reaches 128, one more than int8_t can hold.
    EXPECT_EQ(m.axes3[0], 0);
    EXPECT_EQ(m.axes3[1], 128);
    EXPECT_EQ(m.axes3[2], -127);

    SensorSample six;
    ASSERT_EQ(reads[2].kind, SampleKind::Sensor);
    ASSERT_TRUE(DecodeSensorSample(reads[2].payload, six));
    EXPECT_TRUE(six.sixAxis);
    // Each value is (raw - 2048) / 512: 2560 gives 512 / 512 = 1, 4095 gives 2047 / 512 =
    // 3.998046875 and 0 gives -4. Dividing by a power of two is exact in a float, so comparing
    // with EXPECT_EQ is sound.
    const float expected[] = {0.0f, 1.0f, -1.0f, 3.998046875f, -4.0f, 0.001953125f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(six.axes6[i], expected[i]) << i;
    }

    // A lone 'V' is kept as its own text. With more bytes behind it the 'V' is taken off, so
    // "VFW1" arrives as "FW1". The '$' sentence keeps its first byte and its line ending.
    EXPECT_EQ(reads[3].kind, SampleKind::Text);
    EXPECT_EQ(reads[3].payload, (Bytes{'V'}));
    EXPECT_EQ(reads[4].kind, SampleKind::Text);
    EXPECT_EQ(reads[4].payload, (Bytes{'F', 'W', '1'}));
    EXPECT_EQ(reads[5].kind, SampleKind::Text);
    EXPECT_EQ(reads[5].payload, gps);
    for (int i : {6, 7}) {
        EXPECT_EQ(reads[i].status, DemuxStatus::Ok) << i;
        EXPECT_EQ(reads[i].kind, SampleKind::None) << i;
        EXPECT_TRUE(reads[i].payload.empty()) << i;
    }
    EXPECT_EQ(reads[8].status, DemuxStatus::Failed);
    EXPECT_EQ(reads[8].kind, SampleKind::None);
}

TEST(ReadSample, SampleLargerThanBufferIsDroppedWithoutOverrun) {
    test::TempDir dir;
    const std::string path = dir.file("big.CDR");
    // 5 + 200 = 205 bytes, far over the 16-byte buffer, while the small sample is 8 bytes and
    // fits. The small one comes both before and after the oversized ones, to show that a drop does
    // not disturb later reads.
    const Bytes big = Concat({0, 0, 0, 1, 0x67}, 200);
    const Bytes small = Concat({0, 0, 0, 1, 0x41}, 3);
    ASSERT_TRUE(test::WriteAviFixture(path, {{FixtureStream::Video}, {FixtureStream::Audio}},
                                      {{0, small}, {0, big}, {1, Bytes(100, 7)}, {0, small}}));
    // ReadAll checks every reported size against the 16-byte buffer; under ASan any
    // write past it would fail the test.
    const auto reads = ReadAll(path, 16);
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].kind, SampleKind::Video);
    EXPECT_EQ(reads[1].kind, SampleKind::None);
    EXPECT_EQ(reads[2].kind, SampleKind::None);
    EXPECT_EQ(reads[3].kind, SampleKind::Video);
    EXPECT_EQ(reads[3].payload, small);
    EXPECT_EQ(reads[4].status, DemuxStatus::EndOfFile);
}

// Without the pictures' bytes (a reader that only counts them): every sample is classified
// as with them (kind, channel, key, the same drops, a picture too large for the buffer
// included); the pictures come without bytes, everything else with its own.
TEST(ReadSample, PicturesClassifiedWithoutTheirBytes) {
    test::TempDir dir;
    const std::string path = dir.file("20261130_120000_I.CDR");
    const Bytes key = Concat({0, 0, 0, 1, 0x67});
    const Bytes big = Concat({0, 0, 0, 1, 0x41}, 200);
    ASSERT_TRUE(test::WriteAviFixture(path,
                                      {{FixtureStream::Video},
                                       {FixtureStream::Video},
                                       {FixtureStream::Audio},
                                       {FixtureStream::Record}},
                                      {{0, key},
                                       {1, key},
                                       {2, Bytes(8, 7)},
                                       {3, Concat({'$', 'G', 'P', 'R', 'M', 'C'})},
                                       {0, big},
                                       {0, Concat({0x01, 0, 0})},
                                       {1, Concat({0, 0, 0, 1, 0x41})},
                                       {3, {'M', 128, 129, 127}}}));
    // Each call opens the file anew, so both passes start at the first packet. The 64-byte buffer
    // holds every packet here except the 205-byte picture.
    const auto copied = ReadAll(path, 64);
    const auto counted = ReadAll(path, 64, PayloadCopy::NoPictures);
    ASSERT_EQ(copied.size(), 9u);
    ASSERT_EQ(counted.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counted[i].status, copied[i].status);
        EXPECT_EQ(counted[i].kind, copied[i].kind);
        EXPECT_EQ(counted[i].channel, copied[i].channel);
        EXPECT_EQ(counted[i].key, copied[i].key);
        // Only pictures lose their bytes. For dropped samples and the final status both payloads
        // are empty, so the comparison in the other branch holds for them too.
        if (copied[i].kind == SampleKind::Video) {
            EXPECT_TRUE(counted[i].payload.empty());
        } else {
            EXPECT_EQ(counted[i].payload, copied[i].payload);
        }
    }
    // The loop only shows that the two passes agree. These two checks make sure that the drops
    // really took place.
    EXPECT_EQ(copied[4].kind, SampleKind::None);  // too large for the buffer
    EXPECT_EQ(copied[5].kind, SampleKind::None);  // no start code
}

TEST(ReadSample, EndOfFileRepeatsAndClosedReaderFails) {
    test::TempDir dir;
    const std::string path = dir.file("e.CDR");
    ASSERT_TRUE(
        test::WriteAviFixture(path, {{FixtureStream::Video}}, {{0, Concat({0, 0, 0, 1, 0x67})}}));
    RecordingReader reader;
    ChannelInfo info;
    ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
    Bytes buffer(1024);
    EXPECT_EQ(ReadSample(reader, buffer).status, DemuxStatus::Ok);
    EXPECT_EQ(ReadSample(reader, buffer).status, DemuxStatus::EndOfFile);
    // The end is a lasting state: asking again gives EndOfFile and not Failed. Only closing the
    // reader turns the answer into Failed, the same as for a reader that was never opened.
    EXPECT_EQ(ReadSample(reader, buffer).status, DemuxStatus::EndOfFile);
    reader.CloseRecording();
    EXPECT_EQ(ReadSample(reader, buffer).status, DemuxStatus::Failed);
    RecordingReader fresh;
    EXPECT_EQ(ReadSample(fresh, buffer).status, DemuxStatus::Failed);
}

// The loop helper: every Ok sample in file order, the status that ended it, early stops.
TEST(ForEachSample, VisitsEverySampleAndReportsHowItEnded) {
    test::TempDir dir;
    const std::string path = dir.file("f.CDR");
    const Bytes key = Concat({0, 0, 0, 1, 0x67});
    ASSERT_TRUE(test::WriteAviFixture(path, {{FixtureStream::Video}, {FixtureStream::Record}},
                                      {{0, key}, {1, {'V', 'a'}}, {0, {0x01, 2}}, {0, key}}));
    Bytes buffer(1024);
    {
        RecordingReader reader;
        ChannelInfo info;
        ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
        std::vector<SampleKind> kinds;
        // A callback that returns nothing cannot stop the loop, so it runs to the end of the file.
        // The dropped packet is visited as well, as kind None.
        EXPECT_EQ(ForEachSample(reader, buffer,
                                [&](const Sample& sample) { kinds.push_back(sample.kind); }),
                  DemuxStatus::EndOfFile);
        EXPECT_EQ(kinds, (std::vector<SampleKind>{SampleKind::Video, SampleKind::Text,
                                                  SampleKind::None, SampleKind::Video}));
    }
    {
        RecordingReader reader;
        ChannelInfo info;
        ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
        int visits = 0;
        // A callback returning false stops the loop. The first visit gives 1 < 2, true, and the
        // second 2 < 2, false, so two samples are seen and the result is Ok, the status of the
        // last one read.
        EXPECT_EQ(ForEachSample(reader, buffer, [&](const Sample&) { return ++visits < 2; }),
                  DemuxStatus::Ok);
        EXPECT_EQ(visits, 2);
        // Reading goes on where the loop stopped.
        EXPECT_EQ(ReadSample(reader, buffer).kind, SampleKind::None);
    }
    {
        const std::string bad = dir.file("bad.CDR");
        ASSERT_TRUE(test::WriteAviFixture(bad, {{FixtureStream::Video}, {FixtureStream::Record}},
                                          {{0, key}, {1, {'Q'}}, {0, key}}));
        RecordingReader reader;
        ChannelInfo info;
        ASSERT_EQ(reader.OpenRecordingFile(bad, info), 1);
        int visits = 0;
        EXPECT_EQ(ForEachSample(reader, buffer, [&](const Sample&) { ++visits; }),
                  DemuxStatus::Failed);
        // The sample that fails is not handed to the callback, and the picture behind it is not
        // reached, so only the first one counts.
        EXPECT_EQ(visits, 1);
    }
}

}  // namespace
}  // namespace kestro
