/*
 * Checks how recordings are recognised by path, repaired on the first read, opened, read sample by
 * sample and measured for length. Most cases write a small AVI file into a temporary directory,
 * sometimes cut or patch its bytes, and open it with a RecordingReader, which fills a ChannelInfo
 * with the video channels found. Samples are then pulled through ReadSample or ForEachSample into
 * a buffer owned by the caller. The length probes are tested first as plain arithmetic on
 * durations and frame counts, then on files. Several tests reuse one reader or ChannelInfo on
 * purpose, to show that nothing of an earlier recording survives the next open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "media/demux.h"
#include "media/recording_reader.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::FixtureStream;
using Bytes = std::vector<uint8_t>;

const Bytes kKey = {0, 0, 0, 1, 0x67, 1, 2, 3, 4, 5};

// A small valid two-channel recording: video, video, audio, records.
void WriteTwoChannel(const std::string& path, bool zeroHeader = true) {
    // A fatal assertion in a helper ends only the helper, so after a failed write the calling test
    // carries on. The list holds six samples: two for each video stream, one audio and one record.
    ASSERT_TRUE(test::WriteAviFixture(
        path,
        {{FixtureStream::Video},
         {FixtureStream::Video},
         {FixtureStream::Audio},
         {FixtureStream::Record}},
        {{0, kKey}, {1, kKey}, {2, Bytes(64, 1)}, {3, {'V', 'x'}}, {0, kKey}, {1, kKey}},
        zeroHeader));
}

TEST(IsRecordingPath, ExactCaseMarksAnywhere) {
    // The match is by exact spelling: .AVI and .avi both count, but the mixed .Avi does not.
    const std::pair<const char*, bool> cases[] = {
        {"/card/EVENT/20261130_120000_E.CDR", true},
        {"/card/PARK/20261130_120000_P.pdr", true},
        {"/pc/clip.AVI", true},
        {"/pc/clip.avi", true},
        {"/pc/x.cdr/clip.mp4", true},  // a folder name counts
        {"/pc/clip.Avi", false},
        {"/pc/clip.Cdr", false},
        {"/pc/clip.mp4", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(IsRecordingPath(path), expected) << path;
    }
}

// The first read rewrites bytes 0..11 whatever they held; later reads pass through.
TEST(RecordingInput, RepairsFirstTwelveBytesOnlyOnFirstRead) {
    test::TempDir dir;
    // A zeroed header, one of a different RIFF type, and one with a wrong size and form type must
    // all come out the same.
    const Bytes headers[] = {
        Bytes(12, 0),
        {'L', 'I', 'S', 'T', 9, 9, 9, 9, 'W', 'A', 'V', 'E'},
        {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'V', 'I', 'X'},
    };
    for (const Bytes& header : headers) {
        Bytes file = header;
        for (int i = 0; i < 300000; ++i) {
            // Neighbouring bytes differ by 7 modulo 256, so data displaced by a byte or two fails
            // the comparisons below.
            file.push_back(static_cast<uint8_t>(i * 7));
        }
        const std::string path = dir.file("h.CDR");
        ASSERT_TRUE(test::WriteFileBytes(path, file));
        auto input = RecordingInput::Create(path);
        ASSERT_TRUE(input);
        ASSERT_TRUE(input->hasFile());
        EXPECT_EQ(input->fileSize(), file.size());

        // The file is 300012 bytes long, more than the 0x30000 (196608) asked for, so the short
        // result of 0x20000 (131072) comes from the limit on one read and not from the end of the
        // file.
        Bytes got(0x30000);
        // Asking for more than the declared size reads at most 0x20000 bytes.
        ASSERT_EQ(RecordingInput::Read(input.get(), got.data(), 0x30000), 0x20000);
        // The RIFF size leaves out the 8 bytes of tag and size field: 300012 - 8 = 300004, or
        // 0x493E4, stored low byte first as E4 93 04 00.
        const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
        const uint8_t expected[12] = {'R',
                                      'I',
                                      'F',
                                      'F',
                                      static_cast<uint8_t>(riff),
                                      static_cast<uint8_t>(riff >> 8),
                                      static_cast<uint8_t>(riff >> 16),
                                      static_cast<uint8_t>(riff >> 24),
                                      'A',
                                      'V',
                                      'I',
                                      ' '};
        EXPECT_EQ(0, std::memcmp(got.data(), expected, 12));
        EXPECT_EQ(0, std::memcmp(got.data() + 12, file.data() + 12, 0x20000 - 12));
        EXPECT_EQ(input->position(), 0x20000u);

        // The second read starts at file offset 0x20000 and is not touched.
        ASSERT_EQ(RecordingInput::Read(input.get(), got.data(), 16), 16);
        EXPECT_EQ(0, std::memcmp(got.data(), file.data() + 0x20000, 16));
    }
}

TEST(RecordingInput, TinyAndMissingFiles) {
    test::TempDir dir;
    // Twelve bytes or fewer come through unchanged, and the first read is spent.
    const std::string tiny = dir.file("tiny.CDR");
    ASSERT_TRUE(test::WriteFileBytes(tiny, Bytes(12, 0x55)));
    auto input = RecordingInput::Create(tiny);
    ASSERT_TRUE(input);
    Bytes got(64, 0);
    ASSERT_EQ(RecordingInput::Read(input.get(), got.data(), 64), 12);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 12), Bytes(12, 0x55));
    // The end is reported as AVERROR_EOF and not as 0, which is what FFmpeg expects from a read
    // callback.
    EXPECT_EQ(RecordingInput::Read(input.get(), got.data(), 64), AVERROR_EOF);

    auto missing = RecordingInput::Create(dir.file("none.CDR"));
    // Create returns an object even when the file cannot be opened. Callers have to ask hasFile,
    // and a read then behaves like one at the end of the file.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->hasFile());
    EXPECT_EQ(RecordingInput::Read(missing.get(), got.data(), 64), AVERROR_EOF);
    EXPECT_EQ(RecordingInput::Read(input.get(), nullptr, 64), AVERROR_EOF);
}

TEST(RecordingReader, InventoryOfVideoVideoAudioRecords) {
    test::TempDir dir;
    const std::string path = dir.file("20261130_120000_E.CDR");
    WriteTwoChannel(path);
    RecordingReader reader;
    ChannelInfo info;
    info.slot[3] = 7;  // opening zeroes the record first
    ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
    EXPECT_TRUE(reader.isOpen());
    // The two video streams mark slots 0 and 1; the audio and record streams behind them leave
    // slots 2 and 3 at zero.
    EXPECT_EQ(info.slot[0], 1);
    EXPECT_EQ(info.slot[1], 1);
    EXPECT_EQ(info.slot[2], 0);
    EXPECT_EQ(info.slot[3], 0);
    EXPECT_EQ(reader.videoCodecId, AV_CODEC_ID_H264);
    EXPECT_EQ(reader.frameRate, 30);
    EXPECT_TRUE(reader.videoParser);
    EXPECT_TRUE(reader.videoParserContext);
    EXPECT_EQ(reader.path, path);
    reader.CloseRecording();
    EXPECT_FALSE(reader.isOpen());
    // Closing drops the parser but not the codec id, so code that needs the codec can still read
    // it after the close.
    EXPECT_FALSE(reader.videoParser);
    reader.CloseRecording();                           // closing twice is harmless
    EXPECT_EQ(reader.videoCodecId, AV_CODEC_ID_H264);  // kept until the next open
}

TEST(RecordingReader, CodecComesFromFirstVideoStreamWithDecoder) {
    test::TempDir dir;
    const std::string path = dir.file("u.CDR");
    ASSERT_TRUE(test::WriteAviFixture(
        path, {{FixtureStream::Video, AV_CODEC_ID_NONE}, {FixtureStream::Video, AV_CODEC_ID_HEVC}},
        {{0, kKey}, {1, {0, 0, 0, 1, 0x40, 1, 2}}}));
    RecordingReader reader;
    ChannelInfo info;
    ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
    // A video stream without a known codec still counts as a channel; it is merely passed over
    // when the codec for the recording is chosen.
    EXPECT_EQ(info.slot[0], 1);
    EXPECT_EQ(info.slot[1], 1);
    EXPECT_EQ(reader.videoCodecId, AV_CODEC_ID_HEVC);
    EXPECT_TRUE(reader.videoParser);

    const std::string unknown = dir.file("q.CDR");
    ASSERT_TRUE(
        test::WriteAviFixture(unknown, {{FixtureStream::Video, AV_CODEC_ID_NONE}}, {{0, kKey}}));
    // The reader is still open from the HEVC file. Opening another one has to drop the old parser
    // and codec id, or the checks below would see those of the first file.
    ASSERT_EQ(reader.OpenRecordingFile(unknown, info), 1);
    EXPECT_FALSE(reader.videoParser);
    EXPECT_EQ(reader.videoCodecId, AV_CODEC_ID_NONE);
}

// Files that must not open, and must not crash or leak on the way.
TEST(RecordingReader, BadFilesDoNotOpen) {
    test::TempDir dir;
    const std::string good = dir.file("good.avi");
    WriteTwoChannel(good);
    const Bytes goodBytes = test::ReadFileBytes(good);
    // Makes sure the cuts at 12 and 40 bytes below stay inside the vector.
    ASSERT_GT(goodBytes.size(), 100u);

    const std::map<std::string, Bytes> files = {
        {"empty.CDR", {}},
        {"twelve.CDR", Bytes(goodBytes.begin(), goodBytes.begin() + 12)},
        {"header-only.CDR", Bytes(goodBytes.begin(), goodBytes.begin() + 40)},
        // Same bytes as good.avi, but a mixed-case name is not a recording path: the
        // zeroed header is not repaired and the demultiplexer rejects the file.
        {"clip.Avi", goodBytes},
    };
    // One reader takes the whole series of failures, and the last line of the test opens a good
    // file with it, so a failed open must leave it usable.
    RecordingReader reader;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(test::WriteFileBytes(path, bytes));
        ChannelInfo info;
        EXPECT_EQ(reader.OpenRecordingFile(path, info), 0) << name;
        EXPECT_FALSE(reader.isOpen()) << name;
        EXPECT_EQ(info.slot[0], 0) << name;
    }
    ChannelInfo info;
    EXPECT_EQ(reader.OpenRecordingFile(dir.file("missing.CDR"), info), 0);
    // Any longer file gets a RIFF AVI header from the repair; the demultiplexer may then
    // accept it as a recording without streams, which holds nothing to read.
    for (const Bytes& junk : {Bytes(5000, 'x'), Bytes(70000, 0xFF), Bytes(13, 0)}) {
        const std::string path = dir.file("junk.CDR");
        ASSERT_TRUE(test::WriteFileBytes(path, junk));
        // Both answers are accepted, as the decision lies with the demultiplexer. If it does open
        // the junk, there must be no channel and no sample.
        if (reader.OpenRecordingFile(path, info) == 1) {
            EXPECT_EQ(info.slot[0], 0);
            Bytes buffer(1024);
            EXPECT_NE(ReadSample(reader, buffer).status, DemuxStatus::Ok);
        }
    }
    EXPECT_EQ(reader.OpenRecordingFile(dir.path(), info), 0);  // a folder
    EXPECT_EQ(reader.OpenRecordingFile(good, info), 1);
}

// A recording cut short (power lost while writing) opens and reads up to the cut.
TEST(RecordingReader, TruncatedRecordingReadsWhatIsThere) {
    test::TempDir dir;
    const std::string path = dir.file("cut.CDR");
    std::vector<test::FixturePacket> list;
    for (int i = 0; i < 200; ++i) {
        // A sample is 400 bytes long: the ten bytes of kKey, then a filler made from its number.
        list.push_back({0, Bytes(kKey.begin(), kKey.end())});
        list.back().bytes.resize(400, static_cast<uint8_t>(i));
    }
    ASSERT_TRUE(test::WriteAviFixture(path, {{FixtureStream::Video}}, list));
    Bytes bytes = test::ReadFileBytes(path);
    // The index (16 bytes a sample) sits at the end; every cut here falls inside the samples.
    for (size_t cut : {bytes.size() / 2, bytes.size() / 2 + 3, bytes.size() - 200 * 16 - 2000}) {
        // Of size / 2 and size / 2 + 3 one is odd, so a cut at an odd offset is covered too. The
        // third cut removes the 200 * 16 = 3200 bytes of index and the last 2000 bytes before it,
        // about five samples.
        SCOPED_TRACE(cut);
        ASSERT_TRUE(test::WriteFileBytes(path, Bytes(bytes.begin(), bytes.begin() + cut)));
        RecordingReader reader;
        ChannelInfo info;
        ASSERT_EQ(reader.OpenRecordingFile(path, info), 1);
        Bytes buffer(kSampleBufferBytes);
        int video = 0;
        size_t largest = 0;
        const DemuxStatus status = ForEachSample(reader, buffer, [&](const Sample& sample) {
            video += sample.kind == SampleKind::Video;
            largest = std::max(largest, sample.bytes.size());
        });
        // The sample hit by the cut must not come out longer than it was written.
        ASSERT_LE(largest, 400u);
        // ForEachSample returns the status that ended the loop, so running into the cut must give
        // something other than Ok. The bounds on the count show that samples before the cut
        // arrived and those behind it did not.
        EXPECT_NE(status, DemuxStatus::Ok);
        EXPECT_GT(video, 5);
        EXPECT_LT(video, 200);
    }
}

class FakePaths : public EntryPathSource {
  public:
    // Looks the entry up by name. An unknown name gives nullopt, while a known name may still lead
    // to a file that does not exist; the test below needs both kinds of failure.
    std::optional<std::string> FindEntryPath(const RecordingEntry& entry) const override {
        auto it = paths.find(entry.name);
        if (it == paths.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    std::map<std::string, std::string> paths;
};

TEST(RecordingReader, OpenForEntryUsesCataloguePath) {
    test::TempDir dir;
    const std::string path = dir.file("20261130_120000_E.CDR");
    WriteTwoChannel(path);
    FakePaths paths;
    paths.paths["20261130_120000_E.CDR"] = path;
    paths.paths["20261130_120100_E.CDR"] = dir.file("gone.CDR");

    RecordingEntry entry;
    std::strcpy(entry.name, "20261130_120000_E.CDR");
    RecordingReader reader;
    ChannelInfo info;
    EXPECT_EQ(reader.OpenRecordingForEntry(entry, paths, info), 1);
    EXPECT_EQ(info.slot[1], 1);
    EXPECT_EQ(reader.path, path);

    std::strcpy(entry.name, "20261130_120100_E.CDR");  // listed, but the file is gone
    EXPECT_EQ(reader.OpenRecordingForEntry(entry, paths, info), 0);
    // The first open had set this slot, so a zero here shows that a failed open clears the record
    // as well.
    EXPECT_EQ(info.slot[0], 0);
    std::strcpy(entry.name, "20261130_120200_E.CDR");  // no catalogue path
    EXPECT_EQ(reader.OpenRecordingForEntry(entry, paths, info), 0);
    EXPECT_FALSE(reader.isOpen());
}

TEST(ProbeRecordingDuration, SecondsFromKnownDuration) {
    // The results fit adding 5000 microseconds and then cutting to whole seconds: 59'994'999
    // becomes 59'999'999 and gives 59, while 59'995'000 becomes 60'000'000 and gives 60. Near
    // INT64_MAX that sum would overflow, so the last case must get by without it; its quotient
    // does not fit an int and is compared after narrowing.
    const std::pair<int64_t, int> cases[] = {
        {59'994'999, 59},
        {59'995'000, 60},
        {0, 0},
        {4'999, 0},
        {995'000, 1},
        {INT64_MAX - 5000, static_cast<int>((INT64_MAX) / 1'000'000)},
        {INT64_MAX, static_cast<int>(INT64_MAX / 1'000'000)},
    };
    for (const auto& [us, seconds] : cases) {
        EXPECT_EQ(ProbeSecondsFromDuration(us), seconds) << us;
    }
}

TEST(ProbeRecordingDuration, SecondsFromFrameCount) {
    struct Case {
        int64_t frames;
        AVRational timeBase;
        uint64_t fileSize;
        int seconds;
        int framesOut;
    };
    // Seconds are frames times the time base, cut to a whole number: 1499 / 25 = 59.96 gives 59. A
    // frame needs at least 8 bytes of file, so 1800 frames pass at 14400 bytes and are refused at
    // 14399. The cases with UINT64_MAX get past that size check, so there the count itself has to
    // be refused.
    const Case cases[] = {
        {1800, {1, 30}, 1 << 30, 60, 1800},
        {1499, {1, 25}, 1 << 30, 59, 1499},
        {0, {1, 30}, 1 << 30, 0, 0},
        {1800, {1, 0}, 1 << 30, 0, 1800},         // no division by zero
        {0x40000000, {1, 30}, UINT64_MAX, 0, 0},  // header never finished
        {0x7FFFFFFFFFFF, {1, 30}, UINT64_MAX, 0, 0},
        {-5, {1, 30}, 1 << 30, 0, 0},
        {1800, {1, 30}, 1800 * 8 - 1, 0, 0},  // more frames than the file holds
        {1800, {1, 30}, 1800 * 8, 60, 1800},
    };
    for (const Case& c : cases) {
        // Starting at -1, which no case expects, exposes an output that was left unwritten.
        int seconds = -1, frames = -1;
        ProbeFromFrameCount(c.frames, c.timeBase, c.fileSize, seconds, frames);
        EXPECT_EQ(seconds, c.seconds) << "case " << (&c - cases);
        EXPECT_EQ(frames, c.framesOut) << "case " << (&c - cases);
    }
}

TEST(ProbeRecordingDuration, RealFiles) {
    test::TempDir dir;
    std::vector<test::FixturePacket> list;
    // 75 frames last 2.5 seconds, so the expected 2 shows that the fraction is dropped.
    for (int i = 0; i < 75; ++i) {
        list.push_back({0, kKey});
    }
    const std::string path = dir.file("p.CDR");
    ASSERT_TRUE(
        test::WriteAviFixture(path, {{FixtureStream::Video}, {FixtureStream::Audio}}, list));
    int seconds = -1, frames = -1;
    ProbeRecordingDuration(path, seconds, frames);
    EXPECT_EQ(seconds, 2);  // 75 frames at 30 per second
    EXPECT_EQ(frames, 75);

    // Unreadable: seconds 0, frames keeps the caller's value.
    seconds = -1;
    frames = 123;
    ProbeRecordingDuration(dir.file("missing.CDR"), seconds, frames);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(frames, 123);
    // Junk behind a repaired header reads as a recording without streams: 0 s, 0 frames.
    ASSERT_TRUE(test::WriteFileBytes(dir.file("bad.CDR"), Bytes(1000, 3)));
    ProbeRecordingDuration(dir.file("bad.CDR"), seconds, frames);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(frames, 0);
}

// A header whose counts were never written back carries the 0x40000000 placeholder.
TEST(ProbeRecordingDuration, PlaceholderCountsGiveUnknownLength) {
    test::TempDir dir;
    const std::string path = dir.file("open.CDR");
    WriteTwoChannel(path);
    Bytes bytes = test::ReadFileBytes(path);
    // Patch every stream header's length field (offset 32 of each 'strh' payload).
    int patched = 0;
    // The bound keeps the last patched byte, 43 past the tag, inside the vector.
    for (size_t i = 0; i + 8 + 36 < bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], "strh", 4) == 0) {
            // The payload starts 8 bytes after the tag, behind the tag itself and the chunk size.
            // The four bytes written from here, 00 00 00 40 with the low byte first, read as
            // 0x40000000.
            const size_t length = i + 8 + 32;
            bytes[length] = 0;
            bytes[length + 1] = 0;
            bytes[length + 2] = 0;
            bytes[length + 3] = 0x40;
            ++patched;
        }
    }
    // One patch for each of the four streams; another number would mean a missed header or a
    // chance match elsewhere in the file.
    ASSERT_EQ(patched, 4);
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));
    int seconds = -1, frames = -1;
    ProbeRecordingDuration(path, seconds, frames);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(frames, 0);
    // The recording itself still opens and plays.
    RecordingReader reader;
    ChannelInfo info;
    EXPECT_EQ(reader.OpenRecordingFile(path, info), 1);
}

}  // namespace
}  // namespace kestro

namespace kestro {
namespace {

// Bytes in memory read exactly like the same bytes in a recording file.
TEST(RecordingReader, MemoryInputReadsLikeTheFile) {
    test::TempDir dir;
    const std::string path = dir.file("m.CDR");
    WriteTwoChannel(path);
    // These bytes still have the zeroed header, so memory input needs the same repair as a file,
    // although it has no path to be recognised by.
    const Bytes bytes = test::ReadFileBytes(path);
    auto readAll = [](RecordingReader& reader) {
        std::vector<std::pair<int, Bytes>> samples;
        Bytes buffer(4096);
        ForEachSample(reader, buffer, [&](const Sample& sample) {
            // Packs kind, channel and key flag into one number, so that a single comparison covers
            // them along with the bytes. The bytes are copied because the buffer is used again for
            // the next sample.
            samples.emplace_back(int(sample.kind) * 16 + sample.channel * 2 + int(sample.key),
                                 Bytes(sample.bytes.begin(), sample.bytes.end()));
        });
        return samples;
    };
    RecordingReader fromFile, fromMemory;
    ChannelInfo a, b;
    ASSERT_EQ(fromFile.OpenRecordingFile(path, a), 1);
    ASSERT_EQ(fromMemory.OpenRecordingMemory(bytes, b), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    const auto expected = readAll(fromFile);
    // Equal to the number of samples written by WriteTwoChannel. Without this check, two empty
    // lists would also compare equal.
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(readAll(fromMemory), expected);
    EXPECT_EQ(fromMemory.OpenRecordingMemory({}, b), 0);  // nothing to read
}

}  // namespace
}  // namespace kestro
