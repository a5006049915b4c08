// Recordings for the video tests: written by cardgen (build/bin), read back as the list of
// video samples the decoder thread would play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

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

}  // namespace kestro::test
