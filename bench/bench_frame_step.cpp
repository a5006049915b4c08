// Frame stepping on the 60 s four-channel 1920x1080 30 fps cardgen recording of
// bench_decode (a key frame every 30 frames), the whole recording in the store as the
// reader thread leaves it, four 520x300 panes, paused. Each step is timed with the
// presentation hand-over (a sink that touches every picture).
//   step_forward_ms     one frame forward, median over 90 steps crossing key frames
//   step_back_ms        one frame back with the picture in the step cache, median
//   step_back_cross_ms  one frame back across a key frame with the previous interval not
//                       cached (the stepper reset and standing at the key frame), median
//   step_back_ms        (the cache filled while paused first)
//   step_back_vs_mpv    the same walk for both: an exact seek to the last frame of an
//                       interval, then 31 steps back (across its key frame), with a 50 ms
//                       pause before each of ours in which the stepper fills its cache (a
//                       key pressed 20 times a second; mpv gets no such help, nor needs the
//                       time: it keeps nothing); the time of all our steps over the time of
//                       all of mpv's `frame-back-step`s (Debian's mpv, --vo=null, the four
//                       streams scaled and stacked with --lavfi-complex, driven through its
//                       JSON IPC socket) on the header-repaired copy. The medians, and our
//                       walk without any pause, are printed as INFO.
// Options: --walks N (default 3), --skip-mpv.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "media/demux.h"
#include "media/frame_step.h"
#include "media/recording_reader.h"
#include "media/recording_store.h"

extern char** environ;

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;
constexpr int kFps = 30;
constexpr int kWalkSteps = 31;

// Takes every picture and touches it, as an upload would start to.
class TouchSink final : public PictureSink {
  public:
    long touched = 0;
    PictureSize PaneTextureSize(int) override { return {kPaneWidth, kPaneHeight}; }
    void PresentPicture(int, const YuvPicture& picture) override {
        touched += picture.plane[0][0] + picture.plane[1][0] + picture.plane[2][0];
    }
};

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Sum(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// mpv paused with the recording, driven through its JSON IPC socket.
class MpvPeer {
  public:
    ~MpvPeer() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        unlink(m_socket.c_str());
    }

    bool Start(const std::string& file) {
        m_socket = "/tmp/bench_frame_step." + std::to_string(getpid()) + ".sock";
        unlink(m_socket.c_str());
        std::string lavfi;
        for (int c = 0; c < 4; ++c) {
            lavfi += "[vid" + std::to_string(c + 1) + "]scale=" + std::to_string(kPaneWidth) + ":" +
                     std::to_string(kPaneHeight) + ":flags=bicubic[p" + std::to_string(c) + "];";
        }
        lavfi += "[p0][p1][p2][p3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0[vo]";
        std::vector<std::string> args = {"mpv",
                                         "--no-config",
                                         "--really-quiet",
                                         "--vo=null",
                                         "--ao=null",
                                         "--pause",
                                         "--idle=no",
                                         "--lavfi-complex=" + lavfi,
                                         "--input-ipc-server=" + m_socket,
                                         file};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&m_pid, "mpv", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = 0;
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socket.c_str());
        for (int attempt = 0; attempt < 200; ++attempt) {  // up to 20 s for mpv to start
            m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (m_fd >= 0 &&
                connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                break;
            }
            if (m_fd >= 0) {
                close(m_fd);
                m_fd = -1;
            }
            usleep(100000);
        }
        // The first picture is ready when playback (paused) has restarted.
        return m_fd >= 0 && WaitFor("\"event\":\"playback-restart\"", -1);
    }

    // Sends a command (JSON array text) and waits for its reply and, when `event` is given,
    // for that event. Milliseconds taken; negative on failure.
    double Command(const std::string& command, const char* event, std::string* reply = nullptr) {
        const int id = ++m_requestId;
        const std::string line =
            "{\"command\":" + command + ",\"request_id\":" + std::to_string(id) + "}\n";
        const auto start = Clock::now();
        if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return -1;
        }
        if (!WaitFor(event, id, reply)) {
            return -1;
        }
        return SecondsSince(start) * 1000;
    }

    // time-pos in frames, rounded; -1 on failure.
    int FramePosition() {
        std::string reply;
        if (Command("[\"get_property\",\"time-pos\"]", nullptr, &reply) < 0) {
            return -1;
        }
        const size_t at = reply.find("\"data\":");
        return at == std::string::npos
                   ? -1
                   : static_cast<int>(std::lround(std::atof(reply.c_str() + at + 7) * kFps));
    }

  private:
    // Reads lines until one contains `event` (when given) and, with `replyId` >= 0, the reply
    // of that request has come; the reply goes to `reply`.
    bool WaitFor(const char* event, int replyId, std::string* reply = nullptr) {
        const std::string idText = "\"request_id\":" + std::to_string(replyId);
        bool seen = event == nullptr;
        bool replied = replyId < 0;
        while (!seen || !replied) {
            std::string line;
            if (!ReadLine(line)) {
                return false;
            }
            if (event && line.find(event) != std::string::npos) {
                seen = true;
            }
            const size_t at = line.find(idText);
            if (!replied && at != std::string::npos &&
                (line[at + idText.size()] == ',' || line[at + idText.size()] == '}')) {
                replied = true;
                if (reply) {
                    *reply = line;
                }
            }
        }
        return true;
    }

    bool ReadLine(std::string& line) {
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return true;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            m_pending.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t m_pid = 0;
    int m_fd = -1;
    int m_requestId = 0;
    std::string m_socket;
    std::string m_pending;
};

std::string SecondsText(int frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frame) / kFps);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    int walks = 3;
    bool mpv = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--walks") == 0 && i + 1 < argc) {
            walks = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--skip-mpv") == 0) {
            mpv = false;
        }
    }
    const std::string camera = InputDir() + "/decode4-1080p.CDR";
    if (!GenerateOnce(InputDir() + "/decode4-1080p.done",
                      "--file " + camera +
                          " --channels 4 --size 1920x1080 --fps 30 --seconds 60"
                          " --bitrate 8000 --profile high --preset veryfast")) {
        std::fprintf(stderr, "cannot prepare the cardgen recording\n");
        return 1;
    }

    // The whole recording in the store.
    RecordingStore store;
    std::mutex storeLock;
    AVCodecID codec = AV_CODEC_ID_NONE;
    {
        RecordingReader reader;
        ChannelInfo info;
        if (reader.OpenRecordingFile(camera, info) != 1) {
            std::fprintf(stderr, "cannot open %s\n", camera.c_str());
            return 1;
        }
        codec = reader.videoCodecId;
        std::vector<uint8_t> buffer(kSampleBufferBytes);
        ForEachSample(reader, buffer, [&](const Sample& sample) {
            std::lock_guard lock(storeLock);
            store.Append(sample, 1 << 30);
        });
    }
    StoreFrameSource source(store, storeLock);
    source.Refresh();
    const int frames = source.FrameCount(0);
    std::fprintf(stderr, "frame_step: %d frames per channel, longest key interval %d\n", frames,
                 source.LongestKeyInterval(0));
    const PictureSize pane{kPaneWidth, kPaneHeight};
    const std::array<PictureSize, kChannelCount> panes = {pane, pane, pane, pane};
    FrameStepper stepper(source);
    if (stepper.Prepare(codec, panes) != 0) {
        std::fprintf(stderr, "cannot prepare the decoders\n");
        return 1;
    }
    TouchSink sink;
    bool failed = false;
    double cpuMs = 0;  // processor time of the last timed step, all threads
    auto timed = [&](auto&& step) {
        const double cpuBefore = CpuMs();
        const auto start = Clock::now();
        const StepStatus status = step();
        stepper.Present(sink);
        const double ms = SecondsSince(start) * 1000;
        cpuMs = CpuMs() - cpuBefore;
        failed |= status != StepStatus::Ok;
        return ms;
    };

    // While paused between two commands the owner lets the stepper fill its cache for up to
    // `budgetMs` (0: no pause at all; negative: until it is full).
    auto pause = [&](double budgetMs) {
        const auto start = Clock::now();
        while ((budgetMs < 0 || SecondsSince(start) * 1000 < budgetMs) && stepper.FillCache()) {
        }
    };

    // Forward: 90 steps from frame 600 on.
    std::vector<double> forward, forwardCpu;
    stepper.ShowFrame(600);
    for (int i = 0; i < 90; ++i) {
        forward.push_back(timed([&] { return stepper.StepForward(); }));
        forwardCpu.push_back(cpuMs);
    }

    // Back inside the cache, filled while paused.
    std::vector<double> inCache;
    stepper.ShowFrame(1229);
    pause(-1);
    for (int i = 0; i < 30; ++i) {
        inCache.push_back(timed([&] { return stepper.StepBack(); }));
        failed |= !stepper.servedFromCache();
    }

    // Back across a key frame with nothing of the previous interval cached.
    std::vector<double> cross, crossCpu;
    for (int key = 300; key + 30 < frames && cross.size() < 9; key += 150) {
        stepper.Reset();
        stepper.ShowFrame(key);
        cross.push_back(timed([&] { return stepper.StepBack(); }));
        crossCpu.push_back(cpuMs);
    }

    // The walk: exact seek to the last frame of an interval, then 31 steps back, with a
    // pause of `pauseMs` before each step (a key pressed 1000 / pauseMs times a second).
    std::vector<int> walkEnds;
    auto walk = [&](double pauseMs) {
        std::vector<double> times;
        walkEnds.clear();
        for (int w = 0; w < walks; ++w) {
            const int last = 30 * (10 + 15 * w) + 29;
            if (last >= frames) {
                break;
            }
            stepper.Reset();
            stepper.ShowFrame(last);
            for (int i = 0; i < kWalkSteps; ++i) {
                pause(pauseMs);
                times.push_back(timed([&] { return stepper.StepBack(); }));
            }
            walkEnds.push_back(last);
            failed |= stepper.position() != last - kWalkSteps;
        }
        return times;
    };
    constexpr double kPauseMs = 50;
    const std::vector<double> walkOurs = walk(kPauseMs);
    const std::vector<double> walkNoPause = walk(0);
    if (failed) {
        std::fprintf(stderr, "frame_step: a step did not show every channel's picture\n");
    }

    const double forwardMs = Median(forward);
    const double backMs = Median(inCache);
    const double crossMs = Median(cross);
    bool met = !failed;
    met &= PrintGoal("step_forward_ms", forwardMs, "<=", 20, forwardMs, 0);
    met &= PrintGoal("step_back_ms", backMs, "<=", 10, backMs, 0);
    met &= PrintGoal("step_back_cross_ms", crossMs, "<=", 150, crossMs, 0);
    // Processor time of the steps (all threads): on a busy machine the wall time above is
    // the share of it the steps got; on two idle processors about half of it.
    std::printf("INFO step_forward_cpu_ms value=%.3f\n", Median(forwardCpu));
    std::printf("INFO step_back_cross_cpu_ms value=%.3f\n", Median(crossCpu));

    if (mpv) {
        const std::string repaired = camera + "." + std::to_string(getpid()) + ".repaired.avi";
        if (!WriteRepairedCopy(camera, repaired)) {
            std::fprintf(stderr, "cannot write the repaired copy\n");
            return 1;
        }
        std::vector<double> walkPeer;
        {
            MpvPeer peer;
            if (!peer.Start(repaired)) {
                std::fprintf(stderr, "cannot start mpv\n");
                std::remove(repaired.c_str());
                return 1;
            }
            for (const int last : walkEnds) {
                peer.Command("[\"seek\",\"" + SecondsText(last) + "\",\"absolute\",\"exact\"]",
                             "\"event\":\"playback-restart\"");
                const int at = peer.FramePosition();
                for (int i = 0; i < kWalkSteps; ++i) {
                    walkPeer.push_back(
                        peer.Command("[\"frame-back-step\"]", "\"event\":\"playback-restart\""));
                }
                const int end = peer.FramePosition();
                std::fprintf(stderr, "mpv walk: frame %d (asked %d) back to %d (expected %d)\n", at,
                             last, end, last - kWalkSteps);
                if (at != last || end != last - kWalkSteps) {
                    met = false;
                }
            }
        }
        std::remove(repaired.c_str());
        if (std::any_of(walkPeer.begin(), walkPeer.end(), [](double ms) { return ms < 0; })) {
            std::fprintf(stderr, "mpv did not answer a step\n");
            return 1;
        }
        const double ours = Sum(walkOurs);
        const double peer = Sum(walkPeer);
        met &= PrintGoal("step_back_vs_mpv", ours / peer, "<=", 0.5, ours, peer);
        std::printf("INFO step_back_walk_median_ms value=%.3f ours=%.4g peer=%.4g\n",
                    Median(walkOurs) / Median(walkPeer), Median(walkOurs), Median(walkPeer));
        std::printf("INFO step_back_vs_mpv_no_pause value=%.3f ours=%.4g peer=%.4g\n",
                    Sum(walkNoPause) / peer, Sum(walkNoPause), peer);
    }
    return met ? 0 : 1;
}
