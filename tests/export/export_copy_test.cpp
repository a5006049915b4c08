// Lossless export against independent readers: every exported channel holds exactly the
// source's NAL units of the range (libavformat on a header-repaired copy of the recording
// against libavformat on the MP4), starts with the key sample at or before In, decodes to the
// same pictures as the source (ffmpeg's framemd5 of both), carries the sound of the same
// length, and the GPX holds the valid fixes of the range (counted from kestro-dump's sample
// listing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "export/export_engine.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

using test::Fixture;
using test::FixturePath;
using test::TempDir;

using Nals = std::vector<std::vector<uint8_t>>;

struct StreamPackets {
    std::vector<Nals> packets;
    std::vector<bool> keys;
    std::vector<int64_t> pts;  // in frames of `fps`
};

// NAL units of an Annex-B access unit: the bytes between start codes (a zero byte in front of
// a 3-byte start code belongs to a 4-byte start code).
Nals AnnexBNals(const uint8_t* data, size_t size) {
    Nals nals;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
        if (k + 1 < starts.size() && end > starts[k] && data[end - 1] == 0) {
            --end;
        }
        nals.emplace_back(data + starts[k], data + end);
    }
    return nals;
}

// NAL units of a length-prefixed (4-byte) MP4 sample.
Nals LengthPrefixedNals(const uint8_t* data, size_t size) {
    Nals nals;
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t length = (size_t{data[at]} << 24) | (size_t{data[at + 1]} << 16) |
                              (size_t{data[at + 2]} << 8) | data[at + 3];
        at += 4;
        if (at + length > size) {
            nals.push_back({});  // broken: never equal to a source unit
            break;
        }
        nals.emplace_back(data + at, data + at + length);
        at += length;
    }
    return nals;
}

// The packets of the first video stream (`videoIndex`-th video stream) of `path`.
StreamPackets ReadVideo(const std::string& path, int videoIndex, bool lengthPrefixed, int fps) {
    StreamPackets out;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    int stream = -1;
    for (unsigned i = 0, seen = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            static_cast<int>(seen++) == videoIndex) {
            stream = static_cast<int>(i);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (stream >= 0 && av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == stream) {
            out.packets.push_back(lengthPrefixed ? LengthPrefixedNals(packet->data, packet->size)
                                                 : AnnexBNals(packet->data, packet->size));
            out.keys.push_back(packet->flags & AV_PKT_FLAG_KEY);
            out.pts.push_back(
                av_rescale_q(packet->pts, context->streams[stream]->time_base, AVRational{1, fps}));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return out;
}

// Valid RMC fixes whose picture (channel-0 pictures before them) lies in [in, end), counted
// from `kestro-dump samples`.
int FixesInRange(const std::string& recording, int64_t in, int64_t end) {
    std::string listing;
    test::RunCommand(
        std::string(KESTRO_BIN_DIR) + "/kestro-dump samples " + test::Quoted(recording), &listing);
    std::istringstream lines(listing);
    std::string line;
    int64_t frames = 0;
    int fixes = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("video 0 ", 0) == 0) {
            ++frames;
        } else if (line.rfind("text $G", 0) == 0) {
            std::vector<std::string> fields;
            std::stringstream sentence(line.substr(5));
            std::string field;
            while (std::getline(sentence, field, ',')) {
                fields.push_back(field);
            }
            const bool valid = fields.size() > 2 && fields[2] == "A" &&
                               (fields[0] == "$GPRMC" || fields[0] == "$GNRMC");
            if (valid && frames >= in && frames < end) {
                ++fixes;
            }
        }
    }
    return fixes;
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

struct CopyCase {
    const char* what;
    Fixture fixture;
    int channels;  // the recording's
    uint8_t mask;  // chosen channels (0: all)
    double from, to;
    int64_t start, end;  // expected frames [start, end) of every exported channel
    int64_t in;          // the frame at In
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.what;
}

class CopyExport : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyExport, ChannelsAreTheSourceSamplesOfTheRange) {
    const CopyCase& c = GetParam();
    const std::string& recording = FixturePath(c.fixture);
    TempDir out;
    TempDir scratch;
    const std::string repaired = scratch.file("repaired.avi");
    ASSERT_TRUE(test::WriteRepairedCopy(recording, repaired));

    ExportRequest request;
    request.sourcePath = recording;
    request.target = out.path();
    request.fromSec = c.from;
    request.toSec = c.to;
    request.channelMask = c.mask;
    std::vector<double> reports;
    const ExportResult result =
        RunExport(request, {}, [&](double fraction, double) { reports.push_back(fraction); });
    ASSERT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    const std::string base = RecordingBaseName(recording);
    std::vector<std::string> expected;
    for (int ch = 0; ch < c.channels; ++ch) {
        if (c.mask == 0 || (c.mask >> ch & 1)) {
            expected.push_back(ChannelFileName(base, ch));
        }
    }
    expected.push_back(GpxFileName(base));
    std::vector<std::string> names = expected;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::FolderNames(out.path()), names) << "the files, and nothing else";
    ASSERT_EQ(result.files.size(), expected.size());

    const double seconds = static_cast<double>(c.end - c.start) / 30;
    for (int ch = 0; ch < c.channels; ++ch) {
        if (c.mask != 0 && !(c.mask >> ch & 1)) {
            continue;
        }
        SCOPED_TRACE("channel " + std::to_string(ch));
        const std::string file = out.file(ChannelFileName(base, ch));
        const StreamPackets source = ReadVideo(repaired, ch, false, 30);
        const StreamPackets exported = ReadVideo(file, 0, true, 30);
        ASSERT_EQ(exported.packets.size(), static_cast<size_t>(c.end - c.start));
        ASSERT_GE(source.packets.size(), static_cast<size_t>(c.end));
        // The key sample at or before In comes first; no key sample lies between it and In.
        EXPECT_TRUE(source.keys[c.start]);
        EXPECT_TRUE(exported.keys[0]);
        for (int64_t f = c.start + 1; f <= c.in; ++f) {
            EXPECT_FALSE(source.keys[f]) << "a later key sample at or before In: " << f;
        }
        for (size_t i = 0; i < exported.packets.size(); ++i) {
            ASSERT_EQ(exported.packets[i], source.packets[c.start + i]) << "sample " << i;
            EXPECT_EQ(exported.pts[i], static_cast<int64_t>(i)) << "time rebased to 0";
            EXPECT_EQ(exported.keys[i], source.keys[c.start + i]) << "sample " << i;
        }
        // The same pictures as the source's frames of the range.
        const std::vector<std::string> ours = test::FrameHashes(file, "-map 0:v:0");
        std::vector<std::string> theirs =
            test::FrameHashes(repaired, "-map 0:v:" + std::to_string(ch));
        ASSERT_GE(theirs.size(), static_cast<size_t>(c.end));
        theirs = std::vector<std::string>(theirs.begin() + c.start, theirs.begin() + c.end);
        EXPECT_EQ(ours, theirs);
        // Sound of the same length as the pictures, within a frame.
        EXPECT_NEAR(std::atof(test::ProbeValue(file, "v:0", "duration").c_str()), seconds, 1e-6);
        EXPECT_NEAR(std::atof(test::ProbeValue(file, "a:0", "duration").c_str()), seconds,
                    1.0 / 30);
        EXPECT_EQ(test::ProbeValue(file, "a:0", "codec_name"), "aac");
        // H.265 tagged 'hvc1' (the tag every player opens), H.264 'avc1'.
        EXPECT_EQ(test::ProbeValue(file, "v:0", "codec_tag_string"),
                  c.fixture == Fixture::HevcTwo ? "hvc1" : "avc1");
        EXPECT_EQ(test::ProbeValue(file, "a:0", "channels"), "1");
    }
    // The valid fixes of In..Out.
    const std::vector<uint8_t> gpx = test::ReadFileBytes(out.file(GpxFileName(base)));
    const std::string text(gpx.begin(), gpx.end());
    const int64_t end =
        c.to == kRangeOpen ? INT64_MAX : static_cast<int64_t>(std::ceil(c.to * 30 - 1e-6));
    const int fixes = FixesInRange(recording, c.in, end);
    EXPECT_GT(fixes, 0);
    EXPECT_EQ(CountOf(text, "<trkpt "), fixes);
    EXPECT_EQ(CountOf(text, "<time>"), fixes) << "every point has its time";
    EXPECT_NE(text.find("</gpx>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CopyExport,
    testing::Values(CopyCase{"whole", Fixture::H264Four, 4, 0, kRangeOpen, kRangeOpen, 0, 150, 0},
                    CopyCase{"mid", Fixture::H264Four, 4, 0, 1.5, 3.2, 30, 96, 45},
                    CopyCase{"in on a key", Fixture::H264Four, 4, 0, 2.0, 2.5, 60, 75, 60},
                    CopyCase{"chosen", Fixture::H264Four, 4, 0b1010, kRangeOpen, 1.0, 0, 30, 0},
                    CopyCase{"hevc", Fixture::HevcTwo, 2, 0, 1.2, kRangeOpen, 30, 120, 36}),
    [](const testing::TestParamInfo<CopyCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(CopyExportFiles, TheIndexIsInFrontOfTheData) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = FixturePath(Fixture::H264Four);
    request.target = out.path();
    request.channelMask = 1;
    request.toSec = 2;
    ASSERT_EQ(RunExport(request).status, ExportStatus::Ok);
    const std::vector<uint8_t> bytes =
        test::ReadFileBytes(out.file(ChannelFileName(RecordingBaseName(request.sourcePath), 0)));
    const std::string text(bytes.begin(), bytes.end());
    const size_t moov = text.find("moov");
    const size_t mdat = text.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat) << "players can start before the whole file is there";
}

}  // namespace
}  // namespace kestro
