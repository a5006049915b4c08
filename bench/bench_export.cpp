// Clip export, on a 60 s four-channel 1920x1080 30 fps H.264 recording of ~8 Mbit/s per
// channel (the noisy recording of bench_decode, same command and cache file) with 16-bit mono
// sound at 44.1 kHz added:
//   export_copy_vs_cp            lossless export of all four channels and the sound (one MP4
//                                per channel, AAC, GPX; flushed to the disk and renamed) against
//                                `cp` of the recording followed by `sync` of the copy (the export
//                                is on the disk when it ends; a copy without the sync would
//                                still be in memory). Plain `cp` is printed as INFO.
//   export_composite_vs_ffmpeg   composite 2x2 at 1920x1080 with the time and speed overlay and
//                                sound against the ffmpeg CLI doing the same job in one run
//                                (four decodes, scale, xstack, drawtext, libx264 CRF 23
//                                veryfast, AAC, +faststart).
//   export_composite_realtime_x  seconds of recording exported per second of wall time for the
//                                same composite job.
// Options: --runs N (copy runs, default 3), --composite-runs N (default 1), --skip-copy,
// --skip-composite.
#include <QGuiApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/bench_common.h"
#include "export/export_engine.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr double kRecordingSec = 60;

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void EmptyFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

// Reads the file once so that every run finds it in the page cache.
void WarmCache(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
}

double TimeCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return SecondsSince(start);
}

bool AllMeasured(const std::vector<double>& times) {
    return std::all_of(times.begin(), times.end(), [](double t) { return t >= 0; });
}

double TimeOurExport(const ExportRequest& request) {
    const auto start = Clock::now();
    const ExportResult result = RunExport(request);
    if (result.status != ExportStatus::Ok) {
        std::fprintf(stderr, "export failed: %s\n", ExportFailureReason(result).c_str());
        return -1;
    }
    return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int copyRuns = 3;
    int compositeRuns = 1;
    bool copy = true;
    bool composite = true;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && valued) {
            copyRuns = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--composite-runs") == 0 && valued) {
            compositeRuns = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--skip-copy") == 0) {
            copy = false;
        } else if (std::strcmp(argv[i], "--skip-composite") == 0) {
            composite = false;
        }
    }
    // The overlay's text renderer needs Qt's fonts.
    QGuiApplication app(argc, argv);

    const std::string busy = InputDir() + "/decode4-8mbit.CDR";
    const std::string camera = InputDir() + "/20261130_120048_E.CDR";
    if (!MakeBusyInput(busy) || !MakeSoundInput(busy, camera)) {
        std::fprintf(stderr, "cannot prepare the 8 Mbit/s recording with sound\n");
        return 1;
    }
    // Outputs per process: another benchmark run may be comparing at the same time.
    const std::string out = InputDir() + "/export-out-" + std::to_string(getpid());
    bool met = true;

    if (copy) {
        WarmCache(camera);
        ExportRequest request;
        request.sourcePath = camera;
        request.target = out;
        request.mode = ExportMode::Copy;
        const std::string peerCopy = out + "/copy.CDR";
        std::vector<double> ours, peer, plain;
        for (int run = 0; run < copyRuns; ++run) {
            EmptyFolder(out);
            const double cpu = CpuSeconds(RUSAGE_SELF);
            ours.push_back(TimeOurExport(request));
            const double oursCpu = CpuSeconds(RUSAGE_SELF) - cpu;
            EmptyFolder(out);
            peer.push_back(
                TimeCommand("cp '" + camera + "' '" + peerCopy + "' && sync '" + peerCopy + "'"));
            EmptyFolder(out);
            plain.push_back(TimeCommand("cp '" + camera + "' '" + peerCopy + "'"));
            std::fprintf(stderr,
                         "  copy run %d: ours %.3f s (%.2f s CPU), cp + sync %.3f s, cp %.3f s\n",
                         run, ours.back(), oursCpu, peer.back(), plain.back());
        }
        EmptyFolder(out);
        if (!AllMeasured(ours) || !AllMeasured(peer) || !AllMeasured(plain)) {
            std::fprintf(stderr, "a copy run failed\n");
            return 1;
        }
        const double o = Median(ours);
        const double p = Median(peer);
        met &= PrintGoal("export_copy_vs_cp", o / p, "<=", 1.5, o, p);
        std::printf("INFO export_copy_vs_plain_cp value=%.3f ours=%.4g peer=%.4g\n",
                    o / Median(plain), o, Median(plain));
    }

    if (composite) {
        WarmCache(camera);
        const std::string repaired = out + ".repaired.avi";
        if (!WriteRepairedCopy(camera, repaired)) {
            return 1;
        }
        ExportRequest request;
        request.sourcePath = camera;
        request.target = out + "/clip.mp4";
        request.mode = ExportMode::Composite;
        request.layout = ExportLayout::Grid;
        request.width = 1920;
        request.height = 1080;
        request.overlay = ExportOverlay{true, true, false, false};
        // The same job for ffmpeg: channel c in pane {0, 3, 2, 1}[c], panes left to right and
        // top to bottom; a translucent band with the date and time and a speed text.
        std::string filter;
        const int paneChannel[4] = {0, 3, 2, 1};
        for (int p = 0; p < 4; ++p) {
            filter += "[0:v:" + std::to_string(paneChannel[p]) + "]scale=960:540:flags=bicubic[p" +
                      std::to_string(p) + "];";
        }
        filter +=
            "[p0][p1][p2][p3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0,"
            "drawbox=x=0:y=ih-54:w=iw:h=54:color=black@0.6:t=fill,"
            "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:"
            "text='%{pts\\:gmtime\\:1796040048}    0 km/h':x=18:y=h-43:fontsize=32:"
            "fontcolor=white[v]";
        const std::string peerCommand =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + repaired +
            "' -filter_complex \"" + filter +
            "\" -map '[v]' -map 0:a -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p"
            " -c:a aac -b:a 96k -movflags +faststart '" +
            out + "/peer.mp4'";
        std::vector<double> ours, peer;
        for (int run = 0; run < compositeRuns; ++run) {
            EmptyFolder(out);
            const double cpu = CpuSeconds(RUSAGE_SELF);
            ours.push_back(TimeOurExport(request));
            const double oursCpu = CpuSeconds(RUSAGE_SELF) - cpu;
            EmptyFolder(out);
            const double cpuPeer = CpuSeconds(RUSAGE_CHILDREN);
            peer.push_back(TimeCommand(peerCommand));
            std::fprintf(stderr,
                         "  composite run %d: ours %.2f s (%.1f s CPU), ffmpeg %.2f s (%.1f s "
                         "CPU)\n",
                         run, ours.back(), oursCpu, peer.back(),
                         CpuSeconds(RUSAGE_CHILDREN) - cpuPeer);
        }
        std::remove(repaired.c_str());
        EmptyFolder(out);
        if (!AllMeasured(ours) || !AllMeasured(peer)) {
            std::fprintf(stderr, "a composite run failed\n");
            return 1;
        }
        const double o = Median(ours);
        const double p = Median(peer);
        met &= PrintGoal("export_composite_vs_ffmpeg", o / p, "<=", 1.0, o, p);
        met &= PrintGoal("export_composite_realtime_x", kRecordingSec / o, ">=", 1.0, kRecordingSec,
                         o);
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return met ? 0 : 1;
}
