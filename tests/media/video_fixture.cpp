#include "tests/media/video_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "media/demux.h"
#include "media/recording_reader.h"

namespace kestro::test {

VideoRecording GenerateVideoRecording(const std::string& path, const std::string& options) {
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
        if (sample.kind == SampleKind::Video && !sample.bytes.empty()) {
            recording.samples.push_back(
                {sample.channel, sample.key, {sample.bytes.begin(), sample.bytes.end()}});
        }
    });
    return recording;
}

size_t SampleIndexOf(const VideoRecording& recording, int channel, int picture) {
    for (size_t i = 0; i < recording.samples.size(); ++i) {
        if (recording.samples[i].channel == channel && picture-- == 0) {
            return i;
        }
    }
    return recording.samples.size();
}

}  // namespace kestro::test
