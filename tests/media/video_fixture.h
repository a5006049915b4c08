// Recordings for the video tests: written by cardgen (build/bin), read back as the list of
// video samples the decoder thread would play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "media/video_decoder.h"

namespace kestro::test {

struct VideoSample {
    int channel = 0;
    bool key = false;
    std::vector<uint8_t> bytes;
};

struct VideoRecording {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int frameRate = 0;
    std::vector<VideoSample> samples;  // in file order
};

// Writes `path` with `cardgen --file path <options>` and reads its video samples. An empty
// recording (and a test failure) when either step fails.
VideoRecording GenerateVideoRecording(const std::string& path, const std::string& options);

// Position of picture `picture` of `channel` among the samples; samples.size() when absent.
size_t SampleIndexOf(const VideoRecording& recording, int channel, int picture);

// The ffmpeg CLI as the oracle of decoded pictures.
// MD5 of the picture's pixels, rows without their padding: what framemd5 hashes.
std::string Md5Of(const YuvPicture& picture);
// The hash column of `ffmpeg -f framemd5` for video stream `channel` of `repaired`, scaled to
// `size` (bicubic, yuv420p): one hash per frame number.
std::vector<std::string> FfmpegFrameMd5(const std::string& repaired, int channel, PictureSize size);
// A copy of a camera file with a RIFF AVI header over its first 12 bytes, for the ffmpeg CLI;
// returns its path (the camera file's path with ".repaired.avi" appended).
std::string RepairedCopy(const std::string& camera);

}  // namespace kestro::test
