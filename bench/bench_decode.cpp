// Video decoding and presentation:
//   decode4_vs_ffmpeg   reading, decoding and scaling a 60 s four-channel 1920x1080 30 fps
//                       H.264 recording (High profile, ~8 Mbit/s per channel) to four 520x300
//                       panes, against the ffmpeg CLI doing the same four decode + scale jobs
//                       in one process. Both get the whole machine: FFmpeg's automatic thread
//                       count for ffmpeg; for us the viewer's frame-sets, each channel decoded
//                       and scaled on its own worker, with the viewer's decoder threads.
//   present_mirror_ms   PresentPicture of a 1038x637 picture into a mirrored pane, including
//                       the paint of the pane widget; median per picture (the unmirrored
//                       median is printed as "peer").
// Options: --threads N and --scaler-threads N per channel (default the viewer's), --runs N,
// --skip-present.
#include <QApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "media/demux.h"
#include "media/presentation.h"
#include "media/recording_reader.h"
#include "media/ui/video_pane.h"
#include "media/video_decoder.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

// Runs up to two measurements from main and turns them into an exit code. The presentation part
// times PresentPicture plus a repaint on a real but normally offscreen pane, once mirrored and
// once plain. The decode part prepares a recording, then CompareDecode alternates between
// TimeOurDecode, which feeds the samples through the engine's decoder into a counting sink, and
// TimePeerDecode, which runs ffmpeg on a repaired copy. Medians go back to main, which prints them
// and folds the goals into one flag. The Qt application must exist before the presentation part
// creates its widget.
constexpr int kBusyInput = 1;
constexpr int kPatternInput = 2;
constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;

// Takes every picture and touches it, as an upload would start to.
class TouchSink final : public PictureSink {
  public:
    // Counts the pictures of all channels together, because the pane index is ignored.
    long pictures = 0;
    long touched = 0;
    PictureSize PaneTextureSize(int) override { return {kPaneWidth, kPaneHeight}; }
    void PresentPicture(int, const YuvPicture& picture) override {
        ++pictures;
        // Reads one byte from each of the three planes, so the pointers must be valid for every
        // picture handed over.
        touched += picture.plane[0][0] + picture.plane[1][0] + picture.plane[2][0];
    }
};

// User plus system time in seconds, summed over all threads. With RUSAGE_CHILDREN only children
// already waited for are included, so ffmpeg's share shows up once std::system has returned. The
// figure is a running total; callers subtract an earlier reading.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time for the whole job: opening the file, creating the decoders, reading, decoding and
// scaling. The result is computed before the locals are destroyed, so their teardown is not
// counted.
double TimeOurDecode(const std::string& file, int threads, int scalerThreads, long& pictures) {
    const auto start = Clock::now();
    RecordingReader reader;
    ChannelInfo info;
    if (reader.OpenRecordingFile(file, info) != 1) {
        return -1;
    }
    EngineState state;
    state.m_playbackRunning = true;
    // Every pane gets the size that TouchSink also reports, which is the size ffmpeg is told to
    // scale to.
    for (int p = 0; p < kPaneCount; ++p) {
        state.setPaneRect(p, {0, 0, kPaneWidth, kPaneHeight});
    }
    TouchSink sink;
    VideoDecoder decoder(state, sink);
    if (threads > 0) {
        decoder.setDecoderThreads(threads);
    }
    // Zero is a value passed on to the decoder here, so "not given" has to be negative, unlike the
    // decoder threads above, where 0 means the default.
    if (scalerThreads >= 0) {
        decoder.setScalerThreads(scalerThreads);
    }
    decoder.PrepareVideoDecoders(reader.videoCodecId);
    // As the viewer's decoder thread: frame-sets, the channels side by side.
    FrameSetFeeder feeder(decoder);
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    ForEachSample(reader, buffer, [&](const Sample& sample) {
        if (sample.kind == SampleKind::Video) {
            feeder.Add(sample.channel, sample.bytes);
        }
    });
    feeder.Finish();
    pictures = sink.pictures;
    return SecondsSince(start);
}

// Wall time of one ffmpeg process, including its start and exit. A nonzero status from the shell
// or ffmpeg gives -1.
double TimePeerDecode(const std::string& repaired) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + repaired + "'";
    // ffmpeg applies output options to the next output only, so each channel repeats the full set
    // and ends with its own null output "-". Channel 0 adds "-map 0:v:0 -vf
    // scale=520:300:flags=bicubic -pix_fmt yuv420p -f null -".
    for (int c = 0; c < 4; ++c) {
        command += " -map 0:v:" + std::to_string(c) + " -vf scale=" + std::to_string(kPaneWidth) +
                   ":" + std::to_string(kPaneHeight) + ":flags=bicubic -pix_fmt yuv420p -f null -";
    }
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return SecondsSince(start);
}

// Medians of our and ffmpeg's wall times over `runs` alternating runs; returns ours / peer.
double CompareDecode(const char* name, const std::string& camera, int runs, int threads,
                     int scalerThreads, double& oursMedian, double& peerMedian) {
    // Per process: another benchmark run may be comparing at the same time.
    const std::string repaired = camera + "." + std::to_string(getpid()) + ".repaired.avi";
    // Only ffmpeg reads this copy; our side opens the original recording. It is written before any
    // timing starts and removed after the last run.
    if (!WriteRepairedCopy(camera, repaired)) {
        return -1;
    }
    std::fprintf(stderr, "decode4 on %s (%s):\n", name, camera.c_str());
    std::vector<double> ours, peer;
    // Ours and ffmpeg take turns, so a slow change in machine load falls on both rather than on
    // one side.
    for (int run = 0; run < runs; ++run) {
        long pictures = 0;
        const double cpuOurs = CpuSeconds(RUSAGE_SELF);
        ours.push_back(TimeOurDecode(camera, threads, scalerThreads, pictures));
        const double cpuPeer = CpuSeconds(RUSAGE_CHILDREN);
        peer.push_back(TimePeerDecode(repaired));
        std::fprintf(stderr,
                     "  run %d: ours %.2f s (%ld pictures, %.1f s CPU), ffmpeg %.2f s (%.1f s "
                     "CPU)\n",
                     run, ours.back(), pictures, CpuSeconds(RUSAGE_SELF) - cpuOurs, peer.back(),
                     CpuSeconds(RUSAGE_CHILDREN) - cpuPeer);
    }
    std::remove(repaired.c_str());
    oursMedian = Median(ours);
    peerMedian = Median(peer);
    // Below 1 means ours is faster: medians of 6 s and 8 s give 0.75.
    return oursMedian / peerMedian;
}

// Median milliseconds of PresentPicture plus the pane's paint, 1038x637.
double PresentMedian_ms(bool mirrored) {
    constexpr int kWidth = 1038;
    constexpr int kHeight = 637;
    EngineState state;
    state.setPaneRect(0, {0, 0, kWidth, kHeight});
    state.setPaneFlip(0, mirrored ? 1 : 0);
    VideoPane pane;
    pane.resize(kWidth, kHeight);
    pane.show();
    VideoPresentation presentation(state);
    pane.Attach(&presentation, 0);
    presentation.CreatePaneRenderers({&pane, nullptr, nullptr, nullptr});
    // Delivers the events queued by show() and the setup before the first picture is timed.
    QCoreApplication::processEvents();

    // Chroma has half the resolution, rounded up so that an odd last row or column still has
    // samples: 1038x637 luma needs 519x319 chroma, where plain halving would give 318 rows.
    const int chromaWidth = (kWidth + 1) / 2;
    const int chromaHeight = (kHeight + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(kWidth) * kHeight);
    std::vector<uint8_t> u(static_cast<size_t>(chromaWidth) * chromaHeight);
    std::vector<uint8_t> v(u.size());
    for (size_t i = 0; i < y.size(); ++i) {
        // Stays within 16 to 234, inside limited-range luma: i = 31 gives 16 + 217 = 233, and i =
        // 32 wraps to 16 + 5 = 21. The chroma below stays within 16 to 240 in the same way.
        y[i] = static_cast<uint8_t>(16 + (i * 7) % 219);
    }
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<uint8_t>(16 + (i * 3) % 224);
        v[i] = static_cast<uint8_t>(240 - (i * 5) % 224);
    }
    YuvPicture picture;
    // The picture only points into the three vectors, which therefore have to outlive the loop.
    // Rows are packed without padding, so each pitch equals its plane's width.
    picture.plane[0] = y.data();
    picture.plane[1] = u.data();
    picture.plane[2] = v.data();
    picture.pitch[0] = kWidth;
    picture.pitch[1] = picture.pitch[2] = chromaWidth;
    picture.width = kWidth;
    picture.height = kHeight;

    std::vector<double> times;
    for (int i = 0; i < 330; ++i) {
        const auto start = Clock::now();
        presentation.PresentPicture(0, picture);
        // repaint() paints before it returns, so the paint falls inside the measured time;
        // update() would only queue it.
        pane.repaint();
        // Of 330 rounds the first 30 are dropped, which leaves 300 samples for the median.
        if (i >= 30) {  // the first ones warm the caches
            times.push_back(SecondsSince(start) * 1000);
        }
        // Runs after the sample is taken, so handling other events is not measured.
        QCoreApplication::processEvents();
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first. A value already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int threads = 0;
    int scalerThreads = -1;
    int runs = 3;
    bool present = true;
    int inputs = kBusyInput | kPatternInput;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last on the line matches no branch and is
        // skipped, as are unknown options.
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--threads") == 0 && valued) {
            threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--scaler-threads") == 0 && valued) {
            scalerThreads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && valued) {
            // At least one run, also for text that atoi reads as 0, so the medians have a sample.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--skip-present") == 0) {
            present = false;
        } else if (std::strcmp(argv[i], "--input") == 0 && valued) {
            ++i;
            // The inputs are bits: "busy" gives 1, "pattern" gives 2, and any other word selects
            // both, 3.
            inputs = std::strcmp(argv[i], "busy") == 0      ? kBusyInput
                     : std::strcmp(argv[i], "pattern") == 0 ? kPatternInput
                                                            : kBusyInput | kPatternInput;
        }
    }
    QApplication app(argc, argv);
    bool met = true;

    if (present) {
        const double mirrored = PresentMedian_ms(true);
        const double plain = PresentMedian_ms(false);
        // The goal is an absolute 1.5 ms for the mirrored pane; the plain median is only printed
        // beside it. With &= a missed goal stays missed while the later measurements still run.
        met &= PrintGoal("present_mirror_ms", mirrored, "<=", 1.5, mirrored, plain);
    }

    std::fprintf(stderr, "decode4: %u processors, decoder threads per channel: %s\n",
                 std::thread::hardware_concurrency(),
                 threads > 0 ? std::to_string(threads).c_str() : "the viewer's");
    double ratio = 0, oursMedian = 0, peerMedian = 0;
    if (inputs & kBusyInput) {
        const std::string camera = InputDir() + "/decode4-8mbit.CDR";
        if (!MakeBusyInput(camera)) {
            std::fprintf(stderr, "cannot prepare the 8 Mbit/s recording\n");
            return 1;
        }
        ratio = CompareDecode("8 Mbit/s noisy pictures", camera, runs, threads, scalerThreads,
                              oursMedian, peerMedian);
        met &= PrintGoal("decode4_vs_ffmpeg", ratio, "<=", 1.0, oursMedian, peerMedian);
    }
    if (inputs & kPatternInput) {
        const std::string camera = InputDir() + "/decode4-1080p.CDR";
        if (!GenerateOnce(InputDir() + "/decode4-1080p.done",
                          "--file " + camera +
                              " --channels 4 --size 1920x1080 --fps 30 --seconds 60"
                              " --bitrate 8000 --profile high --preset veryfast")) {
            std::fprintf(stderr, "cannot prepare the cardgen recording\n");
            return 1;
        }
        ratio = CompareDecode("cardgen test pattern", camera, runs, threads, scalerThreads,
                              oursMedian, peerMedian);
        // Printed for information only: this ratio does not touch the exit code, unlike the one
        // for the noisy recording.
        std::printf("INFO decode4_pattern_vs_ffmpeg value=%.3f ours=%.4g peer=%.4g\n", ratio,
                    oursMedian, peerMedian);
    }
    return met ? 0 : 1;
}
