// kestro-dump: looks into camera recordings from the command line.
//
//   kestro-dump info FILE      one JSON object: channels, codec, frame rate, length
//   kestro-dump samples FILE   one line per sample in file order, then "end" or "failed"
//   kestro-dump framemd5 --size WxH [--channel C] FILE
//                              decodes the video as the viewer does for panes of W x H
//                              and prints one checksum line per picture, in the layout of
//                              ffmpeg's framemd5 output (stream = channel); without
//                              --channel every channel is decoded, with it only channel C
//   kestro-dump gpx FILE       the recording's valid GPS fixes as a GPX 1.1 track
//   kestro-dump catalogue DIR  treats DIR as a card (as "--card DIR" does), runs the card
//                              test on it and prints the card list the viewer shows for it:
//                              one row per line in list order, TITLE<TAB>LENGTH<TAB>IMAGE
//                              <TAB>ENTRY (IMAGE -1: no picture), then "bounds E0 E1 E2 E3";
//                              exits 1 with a message when DIR is not a card
//   kestro-dump export FILE --out PATH [--from S] [--to S] [--mode copy|composite]
//                      [--channels 0,1] [--layout grid|side|single] [--size WxH|source]
//                      [--overlay time,speed,g,position|none] [--no-sound]
//                              exports a range of the recording (see ExportCommand below)

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/md5.h>
}

#include "catalogue/camera_card.h"
#include "catalogue/card_list_sink.h"
#include "catalogue/catalogue.h"
#include "media/demux.h"
#include "media/engine_state.h"
#include "media/recording_reader.h"
#include "media/sample_text.h"
#include "media/video_decoder.h"
#include "platform/drives.h"
#include "telemetry/gpx_writer.h"

// The export sub-command.
#include <QGuiApplication>

#include "export/export_command_line.h"
#include "export/export_engine.h"
#include "platform/profile.h"
#include "telemetry/speed_unit_setting.h"

namespace {

using namespace kestro;

int Usage() {
    std::fprintf(stderr,
                 "usage: kestro-dump info FILE\n"
                 "       kestro-dump samples FILE\n"
                 "       kestro-dump framemd5 --size WxH [--channel C] FILE\n"
                 "       kestro-dump gpx FILE\n"
                 "       kestro-dump catalogue DIR\n"
                 "       kestro-dump export FILE --out PATH [--from S] [--to S]\n"
                 "                   [--mode copy|composite] [--channels 0,1]\n"
                 "                   [--layout grid|side|single] [--size WxH|source]\n"
                 "                   [--overlay time,speed,g,position|none] [--no-sound]\n");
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
    const DemuxStatus status = ForEachSample(reader, buffer, [](const Sample& sample) {
        std::string line;
        switch (sample.kind) {
            case SampleKind::Video:
                line = FormatVideoLine(sample.channel, sample.key ? 1 : 0,
                                       static_cast<uint32_t>(sample.bytes.size()));
                break;
            case SampleKind::Audio:
                line = FormatAudioLine(static_cast<uint32_t>(sample.bytes.size()));
                break;
            case SampleKind::Text:
                line = FormatTextLine(sample.bytes);
                break;
            case SampleKind::Sensor: {
                SensorSample values;
                if (!DecodeSensorSample(sample.bytes, values)) {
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
    });
    if (status == DemuxStatus::EndOfFile) {
        std::puts("end");
        return 0;
    }
    std::puts("failed");
    return 1;
}

// Prints one framemd5 line per picture: the MD5 of the packed YUV 4:2:0 picture.
class ChecksumSink final : public PictureSink {
  public:
    explicit ChecksumSink(PictureSize size) : m_size(size), m_md5(av_md5_alloc()) {}
    ~ChecksumSink() override { av_free(m_md5); }
    ChecksumSink(const ChecksumSink&) = delete;
    ChecksumSink& operator=(const ChecksumSink&) = delete;

    bool ok() const { return m_md5 != nullptr; }
    PictureSize PaneTextureSize(int) override { return m_size; }

    void PresentPicture(int pane, const YuvPicture& picture) override {
        int channel = 0;
        while (channel < kChannelCount && kChannelPane[channel] != pane) {
            ++channel;
        }
        av_md5_init(m_md5);
        int bytes = 0;
        for (int i = 0; i < 3; ++i) {
            const int width = i == 0 ? picture.width : (picture.width + 1) / 2;
            const int height = i == 0 ? picture.height : (picture.height + 1) / 2;
            for (int row = 0; row < height; ++row) {
                av_md5_update(m_md5,
                              picture.plane[i] + static_cast<ptrdiff_t>(row) * picture.pitch[i],
                              static_cast<size_t>(width));
            }
            bytes += width * height;
        }
        uint8_t digest[16];
        av_md5_final(m_md5, digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        }
        const int64_t index = m_pictures[channel]++;
        std::printf("%d, %10lld, %10lld, %8d, %8d, %s\n", channel, static_cast<long long>(index),
                    static_cast<long long>(index), 1, bytes, hex);
    }

  private:
    PictureSize m_size;
    AVMD5* m_md5;
    int64_t m_pictures[kChannelCount] = {};
};

bool ParseInt(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, PictureSize& size) {
    const size_t x = text.find('x');
    return x != std::string_view::npos && ParseInt(text.substr(0, x), size.width) &&
           ParseInt(text.substr(x + 1), size.height) && size.width > 0 && size.height > 0 &&
           size.width <= 16384 && size.height <= 16384;
}

int FrameMd5(int argc, char** argv) {
    PictureSize size;
    int channel = -1;
    const char* file = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], size)) {
                return Usage();
            }
        } else if (arg == "--channel" && i + 1 < argc) {
            if (!ParseInt(argv[++i], channel) || channel < 0 || channel >= kChannelCount) {
                return Usage();
            }
        } else if (!file && !arg.starts_with("--")) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (!file || size.empty()) {
        return Usage();
    }

    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(file, channels) != 1) {
        return CannotOpen(file);
    }
    ChecksumSink sink(size);
    if (!sink.ok()) {
        return 1;
    }
    EngineState state;
    state.m_playbackRunning = true;
    state.m_selectedChannel = channel < 0 ? -1 : kChannelPane[channel];
    for (int p = 0; p < kPaneCount; ++p) {
        state.setPaneRect(p, {0, 0, size.width, size.height});
    }
    VideoDecoder decoder(state, sink);
    decoder.PrepareVideoDecoders(reader.videoCodecId);

    std::printf("#format: frame checksums\n#version: 2\n#hash: MD5\n");
    for (int c = 0; c < kChannelCount; ++c) {
        if (channels.slot[c] && (channel < 0 || channel == c)) {
            std::printf(
                "#tb %d: 1/%d\n#media_type %d: video\n#codec_id %d: rawvideo\n"
                "#dimensions %d: %dx%d\n#sar %d: 1/1\n",
                c, reader.frameRate, c, c, c, size.width, size.height, c);
        }
    }
    std::printf("#stream#, dts,        pts, duration,     size, hash\n");

    std::vector<uint8_t> buffer(kSampleBufferBytes);
    const DemuxStatus status = ForEachSample(reader, buffer, [&](const Sample& sample) {
        if (sample.kind == SampleKind::Video && !sample.bytes.empty()) {
            decoder.DecodeSample(sample.channel, sample.bytes.data(), sample.bytes.size());
        }
    });
    decoder.FlushVideoDecoders();
    return status == DemuxStatus::EndOfFile ? 0 : 1;
}

int Gpx(const char* file) {
    switch (WriteRecordingGpx(file, stdout)) {
        case GpxResult::Ok:
            return 0;
        case GpxResult::CannotOpen:
            return CannotOpen(file);
        case GpxResult::ReadFailed:
            std::fprintf(stderr, "kestro-dump: read error in recording: %s\n", file);
            return 1;
    }
    return 1;
}

// Prints the rows of the card list as they arrive, one line each.
class PrintingListSink final : public CardListSink {
  public:
    void Clear() override { m_rows.clear(); }
    void AppendRow(const CardListRow& row) override { m_rows.push_back(row); }
    void EndUpdate() override {
        for (const CardListRow& row : m_rows) {
            std::printf("%s\t%s\t%d\t%d\n", row.title.c_str(), row.length.c_str(), row.image,
                        row.rowData);
        }
    }

  private:
    std::vector<CardListRow> m_rows;
};

int Catalogue(const char* folder) {
    // The folder is the only drive besides C, exactly as "--card DIR" adds it to the drives
    // of the viewer; no mounted volume takes part.
    DriveListOptions options;
    options.mountInfoPath = "/dev/null";
    options.cardFolders = {folder};
    DriveList drives(options);
    CardDiscovery cards([&] { return drives.Drives(); });
    if (cards.ScanDrives().count == 0) {
        std::fprintf(stderr, "kestro-dump: not a camera card: %s\n", folder);
        return 1;
    }
    PrintingListSink list;
    CardCatalogue catalogue(&list);
    const BuildOutcome outcome = catalogue.BuildCatalogue(cards.Selection());
    if (outcome.skippedFiles > 0) {
        std::fprintf(stderr, "kestro-dump: %d files left out by the catalogue's limits\n",
                     outcome.skippedFiles);
    }
    const std::array<int, 4> bounds = catalogue.CategoryBounds();
    std::printf("bounds %d %d %d %d\n", bounds[0], bounds[1], bounds[2], bounds[3]);
    return 0;
}

// ---------------------------------------------------------------------------------------
// kestro-dump export: a range of a recording as MP4 files, on the command line.
//   Copy mode (default): PATH is a folder; NAME_ch0.mp4, NAME_ch1.mp4, ... (the channels
//   present or chosen) and NAME.gpx, NAME being the recording's name without extension.
//   Composite mode: PATH is the MP4 file.
// Progress goes to standard error. Exit 0 only when every file is complete; otherwise 1 with
// a one-line reason, and no output file is left behind. The speed is shown in the viewer's
// unit (its profile value "m_gps_speed_unit_km").
int ExportCommand(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 2, argv + argc);
    ExportRequest request;
    std::string error;
    if (!ParseExportArguments(arguments, request, error)) {
        std::fprintf(stderr, "kestro-dump export: %s\n", error.c_str());
        return 1;
    }
    // The overlay's text renderer needs Qt's fonts: a GUI application without a display.
    std::unique_ptr<QGuiApplication> application;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    if (request.mode == ExportMode::Composite && request.overlay.any()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes (a missing runtime folder and the like) are not the export's business:
        // standard error carries the progress and the one-line reason only.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg) {
                std::fprintf(stderr, "%s\n", qPrintable(text));
            }
        });
        application = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }
    {
        Profile profile;
        ProfileSpeedUnitSetting unit(profile);
        request.speedInKmh = unit.ReadSpeedUnitKmh() != 0;
    }
    const bool terminal = isatty(fileno(stderr)) != 0;
    int lastPercent = -1;
    const ExportResult result = RunExport(request, {}, [&](double fraction, double secondsLeft) {
        // One line rewritten in place on a terminal; a line per percent otherwise.
        const int percent = static_cast<int>(fraction * 100);
        if (!terminal && percent == lastPercent) {
            return;
        }
        lastPercent = percent;
        const std::string line = ExportProgressLine(fraction, secondsLeft);
        std::fprintf(stderr, terminal ? "\r%-40s" : "%s\n", line.c_str());
    });
    if (terminal) {
        std::fputc('\n', stderr);
    }
    if (result.status != ExportStatus::Ok) {
        std::fprintf(stderr, "kestro-dump export: %s\n", ExportFailureReason(result).c_str());
        return 1;
    }
    for (const std::string& file : result.files) {
        std::printf("%s\n", file.c_str());
    }
    if (result.decodeErrors > 0) {
        std::fprintf(stderr, "kestro-dump export: %d damaged pictures were concealed\n",
                     result.decodeErrors);
    }
    return 0;
}
// ---------------------------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc >= 2 && std::strcmp(argv[1], "export") == 0) {
        return ExportCommand(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "framemd5") == 0) {
        return FrameMd5(argc, argv);
    }
    if (argc != 3) {
        return Usage();
    }
    if (std::strcmp(argv[1], "info") == 0) {
        return Info(argv[2]);
    }
    if (std::strcmp(argv[1], "samples") == 0) {
        return Samples(argv[2]);
    }
    if (std::strcmp(argv[1], "gpx") == 0) {
        return Gpx(argv[2]);
    }
    if (std::strcmp(argv[1], "catalogue") == 0) {
        return Catalogue(argv[2]);
    }
    return Usage();
}
