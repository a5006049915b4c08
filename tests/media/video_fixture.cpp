/*
 * Makes test recordings by running cardgen, reads them back as video samples, and hashes pictures
 * so that decoded output can be compared with what the ffmpeg CLI produces. The two hash paths
 * meet in one format, lowercase hex MD5 over the yuv420p planes, so their strings compare
 * directly. A repaired copy of the camera file is made first, and its path is what the ffmpeg step
 * takes as input. Failures are recorded as non-fatal gtest failures, so callers still get a return
 * value, possibly empty or partial.
 */
#include "tests/media/video_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern "C" {
#include <libavutil/md5.h>
}

#include "media/demux.h"
#include "media/recording_reader.h"
#include "tests/support/avi_fixture.h"

namespace kestro::test {

VideoRecording GenerateVideoRecording(const std::string& path, const std::string& options) {
    // cardgen is looked up in the folder of the running test binary, so the working directory does
    // not matter.
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // Leak reports of the encoder libraries cardgen uses are not this test's concern.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + (bin / "cardgen").string() +
                                " --file '" + path + "' " + options + " >/dev/null";
    VideoRecording recording;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "failed: " << command;
        return recording;
    }
    RecordingReader reader;
    ChannelInfo info;
    if (reader.OpenRecordingFile(path, info) != 1) {
        ADD_FAILURE() << "cannot open " << path;
        return recording;
    }
    recording.codec = reader.videoCodecId;
    recording.frameRate = reader.frameRate;
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    ForEachSample(reader, buffer, [&](const Sample& sample) {
        // Empty video samples are dropped here, so the picture numbers taken by SampleIndexOf do
        // not count them.
        if (sample.kind == SampleKind::Video && !sample.bytes.empty()) {
            recording.samples.push_back(
                {sample.channel, sample.key, {sample.bytes.begin(), sample.bytes.end()}});
        }
    });
    return recording;
}

size_t SampleIndexOf(const VideoRecording& recording, int channel, int picture) {
    for (size_t i = 0; i < recording.samples.size(); ++i) {
        // The count goes down only on a channel match, because && skips the decrement otherwise.
        // With channels 0, 1, 0 and a request for channel 0, picture 1, index 0 lowers it to 0,
        // index 1 is passed over and index 2 is returned.
        if (recording.samples[i].channel == channel && picture-- == 0) {
            return i;
        }
    }
    return recording.samples.size();
}

static std::string Hex(const uint8_t* digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
}

// MD5 of the picture's pixels, rows without their padding: what framemd5 hashes.
std::string Md5Of(const YuvPicture& picture) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (int i = 0; i < 3; ++i) {
        // Chroma planes are half size, rounded up: a 5 pixel wide picture has 3 chroma pixels per
        // row.
        const int w = i == 0 ? picture.width : (picture.width + 1) / 2;
        const int h = i == 0 ? picture.height : (picture.height + 1) / 2;
        for (int row = 0; row < h; ++row) {
            // Rows start pitch bytes apart but w bytes are hashed, which keeps padding out of the
            // digest.
            av_md5_update(md5, picture.plane[i] + static_cast<ptrdiff_t>(row) * picture.pitch[i],
                          static_cast<size_t>(w));
        }
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    return Hex(digest);
}

// The hash column of `ffmpeg -f framemd5` for video stream `channel` of `repaired`, scaled to
// `size`: one hash per frame number.
std::vector<std::string> FfmpegFrameMd5(const std::string& repaired, int channel,
                                        PictureSize size) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -i '" + repaired +
        "' -map 0:v:" + std::to_string(channel) + " -vf scale=" + std::to_string(size.width) + ":" +
        std::to_string(size.height) + ":flags=bicubic -pix_fmt yuv420p -f framemd5 -";
    std::vector<std::string> hashes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return hashes;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // framemd5 starts its output with header lines marked '#', which carry no hash.
        if (line[0] == '#') {
            continue;
        }
        std::stringstream fields(line);
        std::string field;
        std::vector<std::string> columns;
        while (std::getline(fields, field, ',')) {
            const size_t start = field.find_first_not_of(" \t");
            const size_t end = field.find_last_not_of(" \t\r\n");
            // A blank column must be caught here, since substr throws when given npos as its
            // start.
            columns.push_back(start == std::string::npos ? ""
                                                         : field.substr(start, end - start + 1));
        }
        // Columns are stream, dts, pts, duration, size, hash, so the hash is at index 5; shorter
        // lines are ignored.
        if (columns.size() >= 6) {
            hashes.push_back(columns[5]);
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return hashes;
}

// A copy of a camera file with a RIFF AVI header over its first 12 bytes, for the ffmpeg CLI.
std::string RepairedCopy(const std::string& camera) {
    const std::string path = camera + ".repaired.avi";
    EXPECT_TRUE(test::WriteRepairedCopy(camera, path));
    return path;
}

}  // namespace kestro::test
