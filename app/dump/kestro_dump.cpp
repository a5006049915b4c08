// kestro-dump: looks into camera recordings from the command line.
//
//   kestro-dump info FILE      one JSON object: channels, codec, frame rate, length
//   kestro-dump samples FILE   one line per sample in file order, then "end" or "failed"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/recording_reader.h"
#include "media/sample_text.h"

namespace {

using namespace kestro;

int Usage() {
    std::fprintf(stderr,
                 "usage: kestro-dump info FILE\n"
                 "       kestro-dump samples FILE\n");
    return 2;
}

int CannotOpen(const char* file) {
    std::fprintf(stderr, "kestro-dump: cannot open recording: %s\n", file);
    return 1;
}

const char* CodecName(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
            return "h264";
        case AV_CODEC_ID_HEVC:
            return "hevc";
        default:
            return avcodec_get_name(id);
    }
}

int Info(const char* file) {
    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(file, channels) != 1) {
        return CannotOpen(file);
    }
    int seconds = 0;
    int frames = 0;
    ProbeRecordingDuration(file, seconds, frames);
    std::printf(
        "{\"channels\":[%d,%d,%d,%d],\"codec\":\"%s\",\"frameRate\":%d,\"durationSec\":%d,"
        "\"frameCount\":%d}\n",
        channels.slot[0], channels.slot[1], channels.slot[2], channels.slot[3],
        CodecName(reader.videoCodecId), reader.frameRate, seconds, frames);
    return 0;
}

int Samples(const char* file) {
    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(file, channels) != 1) {
        return CannotOpen(file);
    }
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    uint8_t channel = 0;
    for (;;) {
        SampleKind kind = SampleKind::None;
        uint8_t key = 0;
        uint32_t size = 0;
        const DemuxStatus status = ReadSample(reader, channel, kind, key, size, buffer);
        if (status == DemuxStatus::EndOfFile) {
            std::puts("end");
            return 0;
        }
        if (status != DemuxStatus::Ok) {
            std::puts("failed");
            return 1;
        }
        const std::span<const uint8_t> sample(buffer.data(), size);
        std::string line;
        switch (kind) {
            case SampleKind::Video:
                line = FormatVideoLine(channel, key, size);
                break;
            case SampleKind::Audio:
                line = FormatAudioLine(size);
                break;
            case SampleKind::Text:
                line = FormatTextLine(sample);
                break;
            case SampleKind::Sensor: {
                SensorSample values;
                if (!DecodeSensorSample(sample, values)) {
                    line = "none";
                } else if (values.sixAxis) {
                    line = FormatSensor6Line(values.axes6);
                } else {
                    line = FormatSensor3Line(values.axes3);
                }
                break;
            }
            case SampleKind::None:
                line = "none";
                break;
        }
        std::puts(line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc != 3) {
        return Usage();
    }
    if (std::strcmp(argv[1], "info") == 0) {
        return Info(argv[2]);
    }
    if (std::strcmp(argv[1], "samples") == 0) {
        return Samples(argv[2]);
    }
    return Usage();
}
