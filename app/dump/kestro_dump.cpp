// kestro-dump: looks into camera recordings from the command line.
//
//   kestro-dump info FILE      one JSON object: channels, codec, frame rate, length
//   kestro-dump samples FILE   one line per sample in file order, then "end" or "failed"
//   kestro-dump framemd5 --size WxH [--channel C] FILE
//                              decodes the video as the viewer does for panes of W x H
//                              and prints one checksum line per picture, in the layout of
//                              ffmpeg's framemd5 output (stream = channel); without
//                              --channel every channel is decoded, with it only channel C
//   kestro-dump play FILE [--seconds S]
//                              plays the recording (or its first S seconds) headless through
//                              the real engine at normal speed, all panes shown at 520x300,
//                              sound to the SDL audio driver the environment names, and
//                              prints one JSON line: channel-0 frames played, presented and
//                              dropped (presented + dropped = frames), non-reference
//                              pictures skipped, the largest frame difference between the
//                              panes at any presentation, and the p99 of the channel-0
//                              pictures' offset from their due point on the sound's clock
//                              (null without sound), and how long after the last frame
//                              was due (the first picture's time plus the frames since at
//                              the frame rate) playing ended, in ms; exit 1 when it
//                              cannot be opened
//   kestro-dump gpx FILE...    the recordings' valid GPS fixes as a GPX 1.1 track, one
//                              segment per recording in the order given
//   kestro-dump catalogue DIR  treats DIR as a card (as "--card DIR" does), runs the card
//                              test on it and prints the card list the viewer shows for it:
//                              one row per line in list order, TITLE<TAB>LENGTH<TAB>IMAGE
//                              <TAB>ENTRY (IMAGE -1: no picture), then "bounds E0 E1 E2 E3";
//                              exits 1 with a message when DIR is not a card
//   kestro-dump trips DIR      the card test as for "catalogue", then the card's trips in
//                              time order, one per line: START<TAB>END<TAB>FILES<TAB>EVENTS
//                              <TAB>CATEGORY, START and END as YYYY/MM/DD HH:MM:SS (END is
//                              the start of the last recording plus its length), CATEGORY
//                              "drive" or "park"
//   kestro-dump export FILE --out PATH [--from S] [--to S] [--mode copy|composite]
//                      [--channels 0,1] [--layout grid|side|single] [--size WxH|source]
//                      [--overlay time,speed,g,position|none] [--no-sound] [--force]
//                              exports a range of the recording (see ExportCommand below)
//   kestro-dump import SRC --library DIR
//                              copies the recordings below SRC into the library DIR, each
//                              checked; progress on standard error, then one line
//                              "imported N skipped M failed K"; exit 1 when any failed
//   kestro-dump library DIR [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--near LAT,LON,KM]
//                      [--kind drive|event|park] [--kept]
//                              the library's recordings in time order, one per line:
//                              START<TAB>KIND<TAB>LENGTH<TAB>KEPT<TAB>PATH
//   kestro-dump verify DIR     reads every file of the library back: "mismatch PATH" and
//                              "missing PATH" lines, then "ok N"; exit 1 on any fault

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern "C" {
#include <libavutil/md5.h>
}

#include "catalogue/camera_card.h"
#include "catalogue/card_list_sink.h"
#include "catalogue/catalogue.h"
#include "media/demux.h"
#include "media/engine_state.h"
#include "media/headless_playback.h"
#include "media/pacing.h"
#include "media/playback_engine.h"
#include "media/presentation.h"
#include "media/recording_reader.h"
#include "media/sample_text.h"
#include "media/video_decoder.h"
#include "platform/drives.h"
#include "platform/volume_id.h"
#include "platform/window_message.h"
#include "telemetry/gpx_writer.h"

// The export sub-command.
#include <QGuiApplication>

#include "app/dump/kestro_dump_help_text.h"
#include "export/export_command_line.h"
#include "export/export_engine.h"
#include "library/import.h"
#include "library/library_index.h"
#include "library/sqlite_library_index.h"
#include "library/verify.h"
#include "platform/profile.h"
#include "platform/termination_signal.h"
#include "telemetry/speed_unit_setting.h"

namespace {

using namespace kestro;

// Wrong usage: the synopsis of the manual page, on standard error.
int Usage() {
    std::fprintf(stderr, "%s\nkestro-dump --help tells more.\n", kKestroDumpSynopsis);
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
    decoder.setChannelPixels(reader.videoPixels);  // as the viewer decodes it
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

    // As the viewer decodes: frame-sets, the channels side by side.
    FrameSetFeeder feeder(decoder);
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    const DemuxStatus status = ForEachSample(reader, buffer, [&](const Sample& sample) {
        if (sample.kind == SampleKind::Video) {
            feeder.Add(sample.channel, sample.bytes);
        }
    });
    feeder.Finish();
    return status == DemuxStatus::EndOfFile ? 0 : 1;
}

// ---- play: the real engine, headless ----------------------------------------------------

constexpr int kPlayPaneWidth = 520;
constexpr int kPlayPaneHeight = 300;

// Posted by the decoder thread's frame report once the last frame to play has been
// presented or dropped (a number no engine message uses).
constexpr int kPlayedThrough = 0x7F00;

// How playing came to its end: the recording played out or stopped (UM_PLAYBACK_ENDED), or
// the frames to play were all handled (the engine is stopped then). The end ends the run
// instead of moving to a next row.
struct PlayEnd {
    bool ended = false;
    bool complete = false;  // played to the end or through the frames to play
    std::optional<std::chrono::steady_clock::time_point> at;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

int Play(int argc, char** argv) {
    const char* file = nullptr;
    int seconds = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            if (!ParseInt(argv[++i], seconds) || seconds < 1) {
                return Usage();
            }
        } else if (!file && !arg.starts_with("--")) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (!file) {
        return Usage();
    }
    ChannelInfo channels;
    int frameRate = 0;
    {
        RecordingReader reader;
        if (reader.OpenRecordingFile(file, channels) != 1) {
            return CannotOpen(file);
        }
        frameRate = reader.frameRate > 0 ? reader.frameRate : kFallbackFrameRate;
    }
    int lengthSec = 0;
    int frameCount = 0;
    ProbeRecordingDuration(file, lengthSec, frameCount);

    QCoreApplication app(argc, argv);
    EngineState state;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const int x = (pane % 2) * kPlayPaneWidth;
        const int y = (pane / 2) * kPlayPaneHeight;
        state.setPaneRect(pane, {x, y, x + kPlayPaneWidth, y + kPlayPaneHeight});
    }
    // The pane images outlive the presentation, which detaches from them as it goes.
    MemoryPaneTarget panes[kPaneCount];
    VideoPresentation presentation(state);
    presentation.CreatePaneRenderers({&panes[0], &panes[1], &panes[2], &panes[3]});
    SingleFileHost host(file);
    PlayEnd end;
    EngineRouter window;
    PlaybackEngine engine(&window, window.timers(), host, state, presentation);
    window.SetBefore([&](const WindowMessage& m) {
        if (m.number == IdNumber(EngineMessage::UM_PLAYBACK_ENDED)) {
            end.at = end.at.value_or(std::chrono::steady_clock::now());
            end.ended = true;
            end.complete = end.complete || m.wParam != 0;
            return true;
        }
        if (m.number == kPlayedThrough) {
            end.at = end.at.value_or(std::chrono::steady_clock::now());
            if (!end.complete) {
                end.complete = true;
                engine.Stop();
            }
            return true;
        }
        return false;
    });
    window.Attach(&engine);
    // Frames to play: the first S seconds, or all.
    const int64_t limit = seconds > 0 ? static_cast<int64_t>(seconds) * frameRate : INT64_MAX;

    // What the panes of the recording's channels show at each presentation, and how far
    // from its due point each channel-0 picture came on the sound's clock.
    int64_t presented = 0;
    int64_t maxSkew = 0;
    std::vector<double> offsets_ms;
    // The first picture shown (when, which frame) and the last frame handled: the last
    // frame is due (lastFrame - firstFrame) periods after the first picture. Decoder thread
    // until the engine's teardown.
    std::optional<std::chrono::steady_clock::time_point> firstShownAt;
    int64_t firstFrame = 0;
    int64_t lastFrame = 0;
    engine.setFrameReportHook([&](const FrameReport& report) {
        if (std::getenv("KESTRO_PLAY_TRACE")) {
            std::fprintf(stderr, "frame %lld %s sound=%d offset=%.1f\n",
                         static_cast<long long>(report.frame),
                         report.presented ? "shown" : "dropped", report.soundClock,
                         report.offset_ms);
        }
        if (report.frame >= limit) {
            return;
        }
        if (report.presented && !firstShownAt) {
            firstShownAt = std::chrono::steady_clock::now();
            firstFrame = report.frame;
        }
        lastFrame = std::max(lastFrame, report.frame);
        if (report.frame == limit - 1) {
            PostWindowMessage(&window, kPlayedThrough);
        }
        if (!report.presented) {
            return;
        }
        int64_t lowest = INT64_MAX;
        int64_t highest = INT64_MIN;
        for (int c = 0; c < kChannelCount; ++c) {
            const int64_t shown = report.shownFrames[kChannelPane[c]];
            if (channels.slot[c] && shown >= 0) {
                lowest = std::min(lowest, shown);
                highest = std::max(highest, shown);
            }
        }
        if (highest >= lowest) {
            maxSkew = std::max(maxSkew, highest - lowest);
        }
        if (report.shownFrames[kChannelPane[0]] == report.frame) {
            ++presented;
            if (report.soundClock) {
                offsets_ms.push_back(std::fabs(report.offset_ms));
            }
        }
    });
    engine.OpenAudioOutput(false, "");
    engine.ResetForNewItem(ActiveList::Pc, 1);
    engine.SetCurrentFile(lengthSec, frameCount);
    engine.StartItemTimers();
    while (!end.ended) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // sleeps until one
    }
    engine.Teardown();

    // Frames played through: every channel-0 frame taken from the store, or the first S
    // seconds of them; those not presented were dropped.
    const PlaybackCounters counters = engine.counters();
    const int64_t frames = std::min(counters.frames, limit);
    char offset[32] = "null";
    if (!offsets_ms.empty()) {
        std::snprintf(offset, sizeof offset, "%.2f", Percentile(offsets_ms, 0.99));
    }
    // How long after the last frame was due playing ended (negative: before).
    char endLate[32] = "null";
    if (firstShownAt && end.at) {
        const auto due =
            *firstShownAt + std::chrono::microseconds(static_cast<int64_t>(
                                static_cast<double>(lastFrame - firstFrame) * 1e6 / frameRate));
        std::snprintf(endLate, sizeof endLate, "%.0f",
                      std::chrono::duration<double, std::milli>(*end.at - due).count());
    }
    std::printf(
        "{\"frames\":%lld,\"presented\":%lld,\"dropped\":%lld,\"nonRefSkipped\":%lld,"
        "\"maxChannelSkew\":%lld,\"avOffsetP99_ms\":%s,\"endLate_ms\":%s}\n",
        static_cast<long long>(frames), static_cast<long long>(presented),
        static_cast<long long>(frames - presented), static_cast<long long>(counters.nonRefSkipped),
        static_cast<long long>(maxSkew), offset, endLate);
    return end.complete ? 0 : 1;
}

int Gpx(int argc, char** argv) {
    const std::vector<std::string> files(argv + 2, argv + argc);
    size_t failed = 0;
    switch (WriteTripGpx(files, stdout, &failed)) {
        case GpxResult::Ok:
            return 0;
        case GpxResult::CannotOpen:
            return CannotOpen(files[failed].c_str());
        case GpxResult::ReadFailed:
            std::fprintf(stderr, "kestro-dump: read error in recording: %s\n",
                         files[failed].c_str());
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

// Runs the card test on `folder` and builds its catalogue into `catalogue`; false (with
// the message) when the folder is not a card.
bool BuildCardCatalogue(const char* folder, CardCatalogue& catalogue) {
    // The folder is the only drive besides C, exactly as "--card DIR" adds it to the drives
    // of the viewer; no mounted volume takes part.
    DriveListOptions options;
    options.mountInfoPath = "/dev/null";
    options.cardFolders = {folder};
    DriveList drives(options);
    CardDiscovery cards([&] { return drives.Drives(); });
    if (cards.ScanDrives().count == 0) {
        std::fprintf(stderr, "kestro-dump: not a camera card: %s\n", folder);
        return false;
    }
    const BuildOutcome outcome = catalogue.BuildCatalogue(cards.Selection());
    if (outcome.skippedFiles > 0) {
        std::fprintf(stderr, "kestro-dump: %d files left out by the catalogue's limits\n",
                     outcome.skippedFiles);
    }
    return true;
}

int Catalogue(const char* folder) {
    PrintingListSink list;
    CardCatalogue catalogue(&list);
    if (!BuildCardCatalogue(folder, catalogue)) {
        return 1;
    }
    const std::array<int, 4> bounds = catalogue.CategoryBounds();
    std::printf("bounds %d %d %d %d\n", bounds[0], bounds[1], bounds[2], bounds[3]);
    return 0;
}

int Trips(const char* folder) {
    CardCatalogue catalogue;
    if (!BuildCardCatalogue(folder, catalogue)) {
        return 1;
    }
    for (const Trip& trip : catalogue.Trips()) {
        std::printf("%s\t%s\t%zu\t%d\t%s\n", FormatTripTime(trip.startSec).c_str(),
                    FormatTripTime(trip.endSec).c_str(), trip.entries.size(), trip.eventCount,
                    TripCategoryName(trip.category));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// kestro-dump export: a range of a recording as MP4 files, on the command line.
//   Copy mode (default): PATH is a folder; NAME_ch0.mp4, NAME_ch1.mp4, ... (the channels
//   present or chosen) and NAME.gpx, NAME being the recording's name without extension.
//   Composite mode: PATH is the MP4 file.
// Files of the target names that exist are refused unless --force, which replaces them (the
// recording itself never). Progress goes to standard error, and a warning (a recording that
// breaks off: where, and what was exported) as one line. Exit 0 only when every file is
// complete; otherwise 1 with a one-line reason, and no output file is left behind. SIGINT,
// SIGTERM and SIGHUP stop the export the way a cancel does (its files removed) and end the
// program with 128 + the signal's number (130, 143, 129). The speed is shown in the viewer's
// unit (its profile value "m_gps_speed_unit_km").
int ExportCommand(int argc, char** argv) {
    // Before any thread exists (Qt's, the export's): the signals are then taken by the watch
    // below only, which stops the export instead of ending the process half-way.
    BlockTerminationSignals();
    std::stop_source stop;          // requested by the signal watch's thread (thread-safe)
    std::atomic<int> stoppedBy{0};  // the signal that asked the export to stop, 0 for none
    TerminationSignalWatch signalWatch([&](int signalNumber) {
        stoppedBy.store(signalNumber);
        stop.request_stop();
    });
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
    const ExportResult result =
        RunExport(request, stop.get_token(), [&](double fraction, double secondsLeft) {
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
    if (result.status == ExportStatus::Cancelled && stoppedBy.load() != 0) {
        std::fprintf(stderr, "kestro-dump export: stopped by signal %d; no file written\n",
                     stoppedBy.load());
        return 128 + stoppedBy.load();
    }
    if (result.status != ExportStatus::Ok) {
        std::fprintf(stderr, "kestro-dump export: %s%s\n", ExportFailureReason(result).c_str(),
                     result.status == ExportStatus::TargetExists ? "; --force replaces it" : "");
        return 1;
    }
    for (const std::string& file : result.files) {
        std::printf("%s\n", file.c_str());
    }
    if (!result.warning.empty()) {
        std::fprintf(stderr, "kestro-dump export: warning: %s\n", result.warning.c_str());
    }
    if (result.decodeErrors > 0) {
        std::fprintf(stderr, "kestro-dump export: %d damaged pictures were concealed\n",
                     result.decodeErrors);
    }
    return 0;
}
// ---------------------------------------------------------------------------------------

// ---- The library ----------------------------------------------------------------------

// Wrong usage of a library command: what is wrong, then the synopsis.
int BadLibraryArgument(const char* command, const std::string& what) {
    std::fprintf(stderr, "kestro-dump %s: %s\n", command, what.c_str());
    return Usage();
}

std::string AbsoluteFolder(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return path;
}

int Import(int argc, char** argv) {
    std::string source;
    std::string library;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--library") {
            if (i + 1 >= argc) {
                return BadLibraryArgument("import", "--library wants a folder");
            }
            library = argv[++i];
        } else if (!arg.starts_with("--") && source.empty()) {
            source = argv[i];
        } else {
            return BadLibraryArgument("import", "unknown argument: " + std::string(arg));
        }
    }
    if (source.empty() || library.empty()) {
        return BadLibraryArgument("import", "give the source folder and --library DIR");
    }
    struct stat info {};
    if (stat(source.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "kestro-dump import: not a folder: %s\n", source.c_str());
        return 1;
    }
    if (mkdir(library.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kestro-dump import: cannot create %s: %s\n", library.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string error;
    const std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(library, &error);
    if (!index) {
        std::fprintf(stderr, "kestro-dump import: cannot open the library's index: %s\n",
                     error.c_str());
        return 1;
    }
    ImportRequest request;
    request.sourceFolder = source;
    request.libraryFolder = library;
    // A card in a reader is known by its file system's UUID, as the viewer knows it; any
    // other folder by its place.
    const std::string folder = AbsoluteFolder(source);
    request.cardId = CardIdOf(folder);
    if (request.cardId.empty()) {
        request.cardId = folder;
    }
    const size_t slash = folder.rfind('/');
    request.cardLabel = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const ImportResult result = ImportRecordings(request, *index, {}, [](const ImportProgress& p) {
        const double mib = 1024.0 * 1024.0;
        std::fprintf(stderr, "import: %d/%d files, %.1f of %.1f MiB, %.1f MiB/s", p.filesDone,
                     p.filesTotal, static_cast<double>(p.bytesDone) / mib,
                     static_cast<double>(p.bytesTotal) / mib, p.bytesPerSecond / mib);
        if (p.secondsLeft >= 0) {
            std::fprintf(stderr, ", %.0f s left", p.secondsLeft);
        }
        std::fprintf(stderr, "\n");
    });
    if (result.setupError != 0) {
        std::fprintf(stderr, "kestro-dump import: %s: %s\n", result.setupMessage.c_str(),
                     std::strerror(result.setupError));
        return 1;
    }
    for (const ImportFileResult& file : result.files) {
        if (file.outcome == ImportOutcome::Failed) {
            std::fprintf(stderr, "kestro-dump import: failed (%s%s%s): %s\n",
                         ImportFailureName(file.failure), file.error != 0 ? ", " : "",
                         file.error != 0 ? std::strerror(file.error) : "", file.sourcePath.c_str());
        }
    }
    std::printf("imported %d skipped %d failed %d\n", result.imported, result.skipped,
                result.failed);
    return result.failed > 0 ? 1 : 0;
}

// Opens an existing library for reading, or says why not.
std::unique_ptr<LibraryIndex> OpenExistingLibrary(const char* command, const std::string& dir) {
    const std::string file = dir + "/" + kLibraryIndexFileName;
    if (access(file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "kestro-dump %s: no library in %s\n", command, dir.c_str());
        return nullptr;
    }
    std::string error;
    std::unique_ptr<LibraryIndex> index = OpenSqliteLibraryIndex(dir, &error);
    if (!index) {
        std::fprintf(stderr, "kestro-dump %s: cannot open the library's index: %s\n", command,
                     error.c_str());
    }
    return index;
}

bool ParseDouble(std::string_view text, double& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::optional<NearPlace> ParseNear(std::string_view text) {
    const size_t first = text.find(',');
    const size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    NearPlace near;
    if (!ParseDouble(text.substr(0, first), near.lat) ||
        !ParseDouble(text.substr(first + 1, second - first - 1), near.lon) ||
        !ParseDouble(text.substr(second + 1), near.radiusKm) || std::fabs(near.lat) > 90 ||
        std::fabs(near.lon) > 180 || near.radiusKm <= 0) {
        return std::nullopt;
    }
    return near;
}

int Library(int argc, char** argv) {
    std::string dir;
    LibraryFilter filter;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--from" || arg == "--to") {
            const std::optional<int64_t> day =
                hasValue ? ParseCivilDate(argv[i + 1]) : std::nullopt;
            if (!day) {
                return BadLibraryArgument(
                    "library", std::string(arg) + " wants a date YYYY-MM-DD" +
                                   (hasValue ? std::string(", not: ") + argv[i + 1] : ""));
            }
            ++i;
            if (arg == "--from") {
                filter.fromSec = *day;
            } else {
                filter.toSec = *day + 86400;  // the whole last day
            }
        } else if (arg == "--near") {
            const std::optional<NearPlace> near = hasValue ? ParseNear(argv[i + 1]) : std::nullopt;
            if (!near) {
                return BadLibraryArgument("library",
                                          "--near wants LAT,LON,KM (degrees, a radius above 0 km)");
            }
            ++i;
            filter.near = near;
        } else if (arg == "--kind") {
            const std::optional<LibraryKind> kind =
                hasValue ? ParseLibraryKind(argv[i + 1]) : std::nullopt;
            if (!kind) {
                return BadLibraryArgument("library", "--kind wants drive, event or park");
            }
            ++i;
            filter.kind = kind;
        } else if (arg == "--kept") {
            filter.keptOnly = true;
        } else if (!arg.starts_with("--") && dir.empty()) {
            dir = argv[i];
        } else {
            return BadLibraryArgument("library", "unknown argument: " + std::string(arg));
        }
    }
    if (dir.empty()) {
        return BadLibraryArgument("library", "give the library folder");
    }
    if (filter.fromSec && filter.toSec && *filter.toSec <= *filter.fromSec) {
        return BadLibraryArgument("library", "--to is before --from");
    }
    const std::unique_ptr<LibraryIndex> index = OpenExistingLibrary("library", dir);
    if (!index) {
        return 1;
    }
    for (const LibraryRecording& r : index->Recordings(filter)) {
        std::printf("%s\t%s\t%d\t%d\t%s\n", FormatTripTime(r.startSec).c_str(),
                    LibraryKindName(r.kind), r.lengthSec, r.kept ? 1 : 0, r.relativePath.c_str());
    }
    return 0;
}

int Verify(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[2]).starts_with("--")) {
        return BadLibraryArgument("verify", "give the library folder");
    }
    const std::unique_ptr<LibraryIndex> index = OpenExistingLibrary("verify", argv[2]);
    if (!index) {
        return 1;
    }
    const VerifyResult result = VerifyLibrary(argv[2], *index);
    for (const std::string& path : result.mismatched) {
        std::printf("mismatch %s\n", path.c_str());
    }
    for (const std::string& path : result.missing) {
        std::printf("missing %s\n", path.c_str());
    }
    std::printf("ok %d\n", result.ok);
    return result.clean() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kKestroDumpHelpText, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kestro-dump %s\n", KESTRO_VERSION);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "export") == 0) {
        return ExportCommand(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "framemd5") == 0) {
        return FrameMd5(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "play") == 0) {
        return Play(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "import") == 0) {
        return Import(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "library") == 0) {
        return Library(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) {
        return Verify(argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "gpx") == 0) {
        return Gpx(argc, argv);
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
    if (std::strcmp(argv[1], "catalogue") == 0) {
        return Catalogue(argv[2]);
    }
    if (std::strcmp(argv[1], "trips") == 0) {
        return Trips(argv[2]);
    }
    return Usage();
}
