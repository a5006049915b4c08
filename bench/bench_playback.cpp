// Real-time playback with the real engine and threads, with sound (SDL's disk driver, paced
// in real time, into /dev/null unless the environment names another driver or file), four
// 520x300 panes, software decoding.
//
// Inputs: the decoding benchmark's 60 s four-channel 1920x1080 30 fps H.264 8 Mbit/s
// recording, and a 60 s four-channel H.265 recording with a 3840x2160 front channel and three
// 1920x1080 channels (noisy pictures, 24 and 6 Mbit/s).
//   av_offset_p99_ms           p99 of |presentation - due point on the sound's clock| over
//                              the channel-0 pictures shown, quiet machine
//   av_offset_p99_loaded_ms    the same while two busy processes (one per core, as a
//                              background compile) run for the whole recording; the pictures
//                              dropped then are reported as "REPORT dropped_pct_loaded"
//   channel_skew_frames        largest frame difference between the four panes' pictures at
//                              any presentation (both runs)
//   playback_period_error_pct  mean channel-0 picture period against the recording's as the
//                              sound device plays it, in %
//   playback_lag_growth_ms     lateness over the last 30 pictures shown minus over the first
//                              30 (against the first picture's time plus frames x that period)
//   The pictures follow the sound device's clock, and a device need not play at exactly its
//   nominal rate (SDL's disk driver sleeps a little longer than each buffer lasts). The
//   device's own rate is measured from its played position against the wall clock and
//   reported as "REPORT sound_rate_error_pct"; the period and lag goals are judged against
//   the frame period on that clock, which is what a listener hears.
//   playback_rss_over_file_mb  peak RSS while playing minus the file's size
//   seek_latency_ms            SeekSlider on a fully loaded store to the next picture (timer
//                              1007's 100 ms included), median
//   playback_cpu_vs_mpv        CPU seconds (user + system) of `kestro-dump play` over the
//                              first 30 s, against mpv playing the header-repaired copy with
//                              its four streams scaled to 520x300 (bicubic) and stacked 2x2,
//                              --ao=null --vo=null
//                              (--cpu-pairs N runs, ours and mpv in turn, default 5: the
//                              median of the pairs' ratios, their spread reported)
//   playback_4k_shown_vs_capacity  pictures shown playing the 4K recording in real time, quiet
//                              machine, against the pictures the machine can decode in that
//                              time at all: mpv's untimed decode of the same four streams
//                              (scaled and stacked) in the same run, frames x length / its
//                              time, at most all of them (a two-processor machine cannot
//                              decode this recording in real time); the pictures dropped are
//                              reported as "REPORT playback_4k_dropped_pct"
// Options: --skip-quiet, --skip-loaded, --skip-mpv, --skip-4k (for a shorter run),
// --cpu-pairs N.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bench/bench_common.h"
#include "bench/bench_engine.h"
#include "media/headless_playback.h"
#include "media/playback_engine.h"
#include "media/presentation.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;

// What the engine's messages told: the reader's end, the end of the recording.
struct Heard {
    bool readerDone = false;
    bool ended = false;
};

// Runs the event loop until `done` (looked at after every event) or `limit_ms`, sleeping
// while nothing happens; with `tick_ms` it also looks every tick_ms (conditions that change
// without an event).

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// What one run of a recording came to.
struct Run {
    int64_t frames = 0;                   // channel-0 frames played
    int64_t presented = 0;                // channel-0 pictures shown
    int64_t maxSkew = 0;                  // frames between the panes at any presentation
    std::vector<double> soundOffsets_ms;  // |offset|, channel-0, sound clock
    std::vector<std::pair<int64_t, double>> shown_ms;  // channel-0 frame, when shown
    // The sound device's played position (recording frame) against the steady clock, in
    // seconds, sampled twice a second while it plays at normal speed.
    std::vector<std::pair<double, double>> soundPosition;
    double rssPeak_mb = 0;
};

// The engine and what it plays into, for one recording.
class Player {
  public:
    explicit Player(const std::string& file)
        : m_presentation(m_state), m_sink(m_presentation), m_window([this](const WindowMessage& m) {
              m_heard.readerDone |= m.number == IdNumber(EngineMessage::UM_READER_NOTE);
              m_heard.ended |= m.number == IdNumber(EngineMessage::UM_PLAY_NEXT);
              return false;
          }) {
        for (int pane = 0; pane < kPaneCount; ++pane) {
            const int x = (pane % 2) * kPaneWidth, y = (pane / 2) * kPaneHeight;
            m_state.setPaneRect(pane, {x, y, x + kPaneWidth, y + kPaneHeight});
        }
        m_presentation.CreatePaneRenderers({&m_panes[0], &m_panes[1], &m_panes[2], &m_panes[3]});
        m_host.path = file;
        m_engine =
            std::make_unique<PlaybackEngine>(&m_window, m_window.timers(), m_host, m_state, m_sink);
        m_window.Attach(m_engine.get());
        m_engine->OpenAudioOutput(false, "");
        ProbeRecordingDuration(file, m_seconds, m_frames);
    }
    ~Player() {
        m_engine->Stop();
        m_engine->Teardown();
    }

    void Start() {
        m_heard = {};
        m_engine->ResetForNewItem(ActiveList::Pc, 1);
        m_engine->SetCurrentFile(m_seconds, m_frames);
        m_engine->StartItemTimers();
    }

    // Plays the recording to its end and notes what was shown when.
    bool PlayThrough(Run& run) {
        const Clock::time_point start = Clock::now();
        std::mutex lock;
        m_engine->setFrameReportHook([&](const FrameReport& report) {
            if (!report.presented) {
                return;
            }
            std::lock_guard guard(lock);
            int64_t lowest = INT64_MAX, highest = INT64_MIN;
            for (int pane = 0; pane < kPaneCount; ++pane) {
                if (report.shownFrames[pane] >= 0) {
                    lowest = std::min(lowest, report.shownFrames[pane]);
                    highest = std::max(highest, report.shownFrames[pane]);
                }
            }
            if (highest >= lowest) {
                run.maxSkew = std::max(run.maxSkew, highest - lowest);
            }
            if (report.shownFrames[kChannelPane[0]] == report.frame) {
                ++run.presented;
                run.shown_ms.emplace_back(
                    report.frame,
                    std::chrono::duration<double, std::milli>(m_sink.last() - start).count());
                if (report.soundClock) {
                    run.soundOffsets_ms.push_back(std::fabs(report.offset_ms));
                }
            }
        });
        QTimer soundProbe;
        QObject::connect(&soundProbe, &QTimer::timeout, [&] {
            const int64_t now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
            if (const std::optional<double> frame = m_engine->audio().PlayedFrame(now_us)) {
                run.soundPosition.emplace_back(now_us / 1e6, *frame);
            }
        });
        soundProbe.start(500);
        Start();
        const bool ended = SpinUntil([&] { return m_heard.ended; }, (m_seconds + 60) * 1000);
        soundProbe.stop();
        m_engine->setFrameReportHook({});
        run.frames = m_engine->counters().frames;
        run.rssPeak_mb = PeakRssMb();
        return ended;
    }

    PlaybackEngine& engine() { return *m_engine; }
    const Heard& heard() const { return m_heard; }
    TimingSink& sink() { return m_sink; }

  private:
    EngineState m_state;
    MemoryPaneTarget m_panes[kPaneCount];  // outlive the presentation, which detaches from them
    VideoPresentation m_presentation;
    TimingSink m_sink;
    SingleFileHost m_host;
    Heard m_heard;
    EngineRouter m_window;
    std::unique_ptr<PlaybackEngine> m_engine;
    int m_seconds = 0;
    int m_frames = 0;
};

// Two processes that keep a core busy each, until destroyed.
class BusyLoad {
  public:
    BusyLoad() {
        for (pid_t& pid : m_pids) {
            pid = fork();
            if (pid == 0) {
                volatile uint64_t spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
        }
    }
    ~BusyLoad() {
        for (pid_t pid : m_pids) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

  private:
    pid_t m_pids[2] = {-1, -1};
};

// What a command took: CPU seconds (user + system) and wall seconds; negative when it
// fails.
struct CommandCost {
    double cpu_s = -1;
    double wall_s = -1;
};
CommandCost CostOf(const std::vector<std::string>& command,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
    // What is buffered for standard output would be written by the child too.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        return {};
    }
    if (pid == 0) {
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& arg : command) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout)) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    CommandCost cost;
    cost.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    cost.cpu_s = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return cost;
}

// mpv's filter graph for the four streams of a recording, each scaled to a pane (bicubic) and
// stacked 2x2, as the viewer shows them.
std::string MpvFourPanes() {
    std::string graph;
    for (int c = 1; c <= 4; ++c) {
        graph += "[vid" + std::to_string(c) + "]scale=" + std::to_string(kPaneWidth) + ":" +
                 std::to_string(kPaneHeight) + ":flags=bicubic[s" + std::to_string(c) + "];";
    }
    return graph + "[s1][s2][s3][s4]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0[vo]";
}

}  // namespace

int main(int argc, char** argv) {
    bool skipLoaded = false, skipMpv = false, skip4k = false, skipQuiet = false;
    int cpuPairs = 5;
    for (int i = 1; i < argc; ++i) {
        skipLoaded |= std::strcmp(argv[i], "--skip-loaded") == 0;
        skipMpv |= std::strcmp(argv[i], "--skip-mpv") == 0;
        skip4k |= std::strcmp(argv[i], "--skip-4k") == 0;
        skipQuiet |= std::strcmp(argv[i], "--skip-quiet") == 0;
        if (std::strcmp(argv[i], "--cpu-pairs") == 0 && i + 1 < argc) {
            cpuPairs = std::max(1, std::atoi(argv[++i]));
        }
    }
    // Sound in real time into nowhere, unless the caller chose otherwise.
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    // The decoding benchmark's recording (its "decode4_vs_ffmpeg" input), with sound.
    const std::string busy = InputDir() + "/decode4-8mbit.CDR";
    const std::string camera = InputDir() + "/playback4-8mbit.CDR";
    if (!MakeBusyInput(busy) || !MakeSoundInput(busy, camera)) {
        std::fprintf(stderr, "cannot prepare the 60 s 1080p 8 Mbit/s recording\n");
        return 1;
    }
    const double fileMb = std::filesystem::file_size(camera) / (1024.0 * 1024.0);
    bool met = true;

    // ---- Quiet machine: offsets, skew, period, lag, memory, seeks ----
    Run quiet;
    if (!skipQuiet) {
        Player player(camera);
        if (!player.PlayThrough(quiet)) {
            std::fprintf(stderr, "playback did not end\n");
            return 1;
        }
        if (quiet.shown_ms.size() < 60) {
            // A machine too busy to decode in real time: the goals that need a run of
            // pictures cannot be judged; the others still are.
            std::fprintf(stderr, "only %zu pictures shown\n", quiet.shown_ms.size());
            quiet.shown_ms.clear();
        }
        const double recordingPeriod_ms = 1000.0 / player.engine().frameRate();
        // The frame period as the sound device plays it: from its played position over the
        // run (first and last probe, a second in from each end).
        double period_ms = recordingPeriod_ms;
        const auto& sound = quiet.soundPosition;
        if (sound.size() >= 8) {
            const auto& [t0, f0] = sound[2];
            const auto& [t1, f1] = sound[sound.size() - 3];
            if (f1 > f0 && t1 > t0) {
                period_ms = (t1 - t0) * 1000.0 / (f1 - f0);
            }
        }
        std::printf("REPORT sound_rate_error_pct value=%.3f ours=%.3f peer=%.3f\n",
                    (recordingPeriod_ms / period_ms - 1) * 100, period_ms, recordingPeriod_ms);
        const auto& shown = quiet.shown_ms;
        const double meanPeriod_ms =
            shown.empty() ? NAN
                          : (shown.back().second - shown.front().second) /
                                static_cast<double>(shown.back().first - shown.front().first);
        std::vector<double> late_ms;
        for (const auto& [frame, at] : shown) {
            late_ms.push_back(at - shown.front().second -
                              static_cast<double>(frame - shown.front().first) * period_ms);
        }
        auto meanOf = [](auto first, auto last) {
            if (first == last) {
                return static_cast<double>(NAN);
            }
            double sum = 0;
            for (auto it = first; it != last; ++it) {
                sum += *it;
            }
            return sum / static_cast<double>(last - first);
        };
        const size_t ends = std::min<size_t>(30, late_ms.size());
        const double lagStart = meanOf(late_ms.begin(), late_ms.begin() + ends);
        const double lagEnd = meanOf(late_ms.end() - ends, late_ms.end());
        std::fprintf(stderr,
                     "quiet: %lld frames, %lld shown, mean period %.3f ms (recording %.3f, "
                     "on the sound device %.3f), %zu offsets on the sound clock\n",
                     static_cast<long long>(quiet.frames), static_cast<long long>(quiet.presented),
                     meanPeriod_ms, recordingPeriod_ms, period_ms, quiet.soundOffsets_ms.size());
        const double p99 = Percentile(quiet.soundOffsets_ms, 0.99);
        met &= PrintGoal("av_offset_p99_ms", p99, "<=", 20, p99,
                         Percentile(quiet.soundOffsets_ms, 0.5));
        met &= PrintGoal("playback_period_error_pct",
                         std::fabs(meanPeriod_ms - period_ms) / period_ms * 100, "<=", 1,
                         meanPeriod_ms, period_ms);
        met &= PrintGoal("playback_lag_growth_ms", lagEnd - lagStart, "<=", 20, lagEnd, lagStart);
        met &= PrintGoal("playback_rss_over_file_mb", quiet.rssPeak_mb - fileMb, "<=", 250,
                         quiet.rssPeak_mb, fileMb);

        // Seek latency: play again, let the reader finish, then seek to assorted positions.
        player.Start();
        if (!SpinUntil([&] { return player.heard().readerDone; }, 60000)) {
            std::fprintf(stderr, "the recording did not load\n");
            return 1;
        }
        std::vector<double> seek_ms;
        const int positions[] = {300, 900, 150, 1500, 600, 1200, 60, 1700, 450, 1050, 750};
        for (int position : positions) {
            SpinUntil([] { return false; }, 150);
            const size_t before = player.sink().count();
            const auto start = Clock::now();
            player.engine().SeekSlider(position);
            if (!SpinUntil([&] { return player.sink().count() > before; }, 5000, 1)) {
                std::fprintf(stderr, "no picture after a seek\n");
                return 1;
            }
            seek_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double seekMedian = Median(seek_ms);
        met &= PrintGoal("seek_latency_ms", seekMedian, "<=", 150, seekMedian, 100);
    }

    // ---- Loaded machine ----
    int64_t maxSkew = quiet.maxSkew;
    if (!skipLoaded) {
        Run loaded;
        {
            Player player(camera);
            BusyLoad load;
            if (!player.PlayThrough(loaded)) {
                std::fprintf(stderr, "loaded playback did not end\n");
                return 1;
            }
        }
        maxSkew = std::max(maxSkew, loaded.maxSkew);
        const double p99 = Percentile(loaded.soundOffsets_ms, 0.99);
        met &= PrintGoal("av_offset_p99_loaded_ms", p99, "<=", 45, p99,
                         Percentile(loaded.soundOffsets_ms, 0.5));
        const double droppedPct =
            loaded.frames > 0 ? 100.0 * static_cast<double>(loaded.frames - loaded.presented) /
                                    static_cast<double>(loaded.frames)
                              : 100.0;
        std::printf("REPORT dropped_pct_loaded value=%.3f ours=%lld peer=%lld\n", droppedPct,
                    static_cast<long long>(loaded.frames - loaded.presented),
                    static_cast<long long>(loaded.frames));
        std::fflush(stdout);
    }
    met &= PrintGoal("channel_skew_frames", static_cast<double>(maxSkew), "<=", 0,
                     static_cast<double>(maxSkew), 0);

    // ---- CPU against mpv ----
    if (!skipMpv) {
        const std::string repaired = camera + "." + std::to_string(getpid()) + ".repaired.avi";
        if (!WriteRepairedCopy(camera, repaired)) {
            std::fprintf(stderr, "cannot write the repaired copy\n");
            return 1;
        }
        // One pair of runs moves by a tenth and more from run to run on an idle machine (the
        // CPU's clock, the other processes): ours and mpv in turn, A B A B, and the median of
        // the pairs' ratios, with their spread.
        std::vector<double> ratios, ours_s, peer_s;
        for (int pair = 0; pair < cpuPairs; ++pair) {
            const double ours =
                CostOf({ExecutableDir() + "/kestro-dump", "play", camera, "--seconds", "30"},
                       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}})
                    .cpu_s;
            const double peer =
                CostOf({"mpv", "--no-config", "--really-quiet", "--ao=null", "--vo=null",
                        "--length=30", "--lavfi-complex=" + MpvFourPanes(), repaired},
                       {})
                    .cpu_s;
            if (ours <= 0 || peer <= 0) {
                std::fprintf(stderr, "the CPU comparison failed (ours %.2f, mpv %.2f)\n", ours,
                             peer);
                ratios.clear();
                break;
            }
            std::fprintf(stderr, "CPU pair %d: ours %.2f s, mpv %.2f s, ratio %.3f\n", pair + 1,
                         ours, peer, ours / peer);
            ratios.push_back(ours / peer);
            ours_s.push_back(ours);
            peer_s.push_back(peer);
        }
        std::filesystem::remove(repaired);
        if (ratios.empty()) {
            met = false;
        } else {
            std::printf(
                "REPORT playback_cpu_vs_mpv_spread value=%.3f ours=%.3f peer=%.3f pairs=%zu\n",
                *std::max_element(ratios.begin(), ratios.end()) -
                    *std::min_element(ratios.begin(), ratios.end()),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
            met &= PrintGoal("playback_cpu_vs_mpv", Median(ratios), "<=", 0.9, Median(ours_s),
                             Median(peer_s));
        }
    }

    // ---- 4K front channel ----
    if (!skip4k) {
        constexpr int kFourKFrameRate = 30;
        const std::string uhd = InputDir() + "/playback-4k-hevc.CDR";
        if (!GenerateOnce(InputDir() + "/playback-4k-hevc.done",
                          "--file " + uhd +
                              " --channels 4 --codec hevc --size 1920x1080 --front-size 3840x2160"
                              " --fps " +
                              std::to_string(kFourKFrameRate) +
                              " --seconds 60 --bitrate 6000 --noise 6 --preset ultrafast")) {
            std::fprintf(stderr, "cannot prepare the 4K recording\n");
            return 1;
        }
        Run run;
        {
            Player player(uhd);
            if (!player.PlayThrough(run)) {
                std::fprintf(stderr, "4K playback did not end\n");
                return 1;
            }
        }
        const double droppedPct = run.frames > 0
                                      ? 100.0 * static_cast<double>(run.frames - run.presented) /
                                            static_cast<double>(run.frames)
                                      : 100.0;
        std::printf("REPORT playback_4k_dropped_pct value=%.3f ours=%lld peer=%lld\n", droppedPct,
                    static_cast<long long>(run.frames - run.presented),
                    static_cast<long long>(run.frames));
        // What the machine can decode at all: mpv decoding the same four streams (scaled to the
        // panes and stacked, as the viewer shows them) as fast as it can, untimed. In the
        // recording's time it decodes frames x time / its decoding time, at most all of them;
        // the goal is our share of that, shown in real time.
        const std::string repaired = uhd + "." + std::to_string(getpid()) + ".repaired.avi";
        if (!WriteRepairedCopy(uhd, repaired)) {
            std::fprintf(stderr, "cannot write the repaired 4K copy\n");
            return 1;
        }
        const CommandCost mpv =
            CostOf({"mpv", "--no-config", "--really-quiet", "--ao=null", "--vo=null", "--untimed",
                    "--lavfi-complex=" + MpvFourPanes(), repaired},
                   {});
        std::filesystem::remove(repaired);
        const double length_s =
            run.frames > 0 ? static_cast<double>(run.frames) / kFourKFrameRate : 0;
        if (mpv.wall_s <= 0 || run.frames <= 0) {
            std::fprintf(stderr, "the 4K capacity could not be measured (mpv %.2f s)\n",
                         mpv.wall_s);
            met = false;
        } else {
            const double capacity =
                static_cast<double>(run.frames) * std::min(1.0, length_s / mpv.wall_s);
            std::fprintf(stderr,
                         "4K: %lld of %lld shown; mpv decodes the %.1f s in %.1f s untimed, so "
                         "%.0f pictures in real time\n",
                         static_cast<long long>(run.presented), static_cast<long long>(run.frames),
                         length_s, mpv.wall_s, capacity);
            met &= PrintGoal("playback_4k_shown_vs_capacity",
                             static_cast<double>(run.presented) / capacity, ">=", 0.95,
                             static_cast<double>(run.presented), capacity);
        }
    }
    return met ? 0 : 1;
}
