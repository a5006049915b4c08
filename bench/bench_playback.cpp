// Real-time playback with the real engine and threads, headless: a 60 s four-channel
// 1920x1080 30 fps H.264 recording, software decoding, four 520x300 panes.
//   playback_period_error_pct  mean channel-0 picture period against the recording's, in %
//   playback_p99_late_ms       p99 lateness of a channel-0 picture against its due time
//   playback_lag_growth_ms     lateness at the end minus lateness at the start
//   seek_latency_ms            SeekSlider on a fully loaded store to the next picture
//                              (timer 1007's 100 ms included), median
//   playback_rss_over_file_mb  peak RSS while playing minus the file's size
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "bench/bench_common.h"
#include "media/playback_engine.h"
#include "media/presentation.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;

// A pane image in plain memory, as the pane widget would hold it.
class MemoryPane : public PaneTarget {
  public:
    PanePixels ResizePixels(int width, int height) override {
        m_pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return {m_pixels.data(), width * 4, width, height};
    }
    void RequestRepaint() override {}
    void Detached() override {}

  private:
    std::vector<uint8_t> m_pixels;
};

// Forwards pictures to the presentation and notes when each channel-0 picture is shown.
class TimingSink : public PictureSink {
  public:
    explicit TimingSink(PictureSink& inner) : m_inner(inner) {}
    PictureSize PaneTextureSize(int pane) override { return m_inner.PaneTextureSize(pane); }
    void PresentPicture(int pane, const YuvPicture& picture) override {
        m_inner.PresentPicture(pane, picture);
        if (pane == kChannelPane[0]) {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(Clock::now());
            m_changed.notify_all();
        }
    }
    std::vector<Clock::time_point> shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }

  private:
    PictureSink& m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Clock::time_point> m_shown;  // guarded by m_mutex
};

// A PC list of one recording.
class Host : public NullPlaybackHost {
  public:
    explicit Host(std::string path) : m_path(std::move(path)) {}
    bool PcListingComplete() override { return true; }
    std::string PcRowPath(int) override { return m_path; }
    std::string PcRowText(int) override { return m_path; }

  private:
    std::string m_path;
};

class Window : public QObject {
  public:
    PlaybackEngine* engine = nullptr;
    bool readerDone = false;
    bool ended = false;

  protected:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessage::EventType()) {
            return QObject::event(e);
        }
        auto* m = static_cast<WindowMessage*>(e);
        readerDone |= m->number == UM_READER_NOTE;
        ended |= m->number == UM_PLAY_NEXT;
        engine->HandleMessage(m->number, m->wParam, m->lParam);
        return true;
    }
};

template <class Done>
bool SpinUntil(Done done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[i];
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const std::string camera = InputDir() + "/decode4-1080p.CDR";
    if (!GenerateOnce(InputDir() + "/decode4-1080p.done",
                      "--file " + camera +
                          " --channels 4 --size 1920x1080 --fps 30 --seconds 60 --bitrate 8000"
                          " --profile high --preset veryfast")) {
        std::fprintf(stderr, "cannot prepare the 60 s 1080p recording\n");
        return 1;
    }
    const double fileMb = std::filesystem::file_size(camera) / (1024.0 * 1024.0);

    EngineState state;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const int x = (pane % 2) * kPaneWidth, y = (pane / 2) * kPaneHeight;
        state.setPaneRect(pane, {x, y, x + kPaneWidth, y + kPaneHeight});
    }
    VideoPresentation presentation(state);
    MemoryPane panes[kPaneCount];
    presentation.CreatePaneRenderers({&panes[0], &panes[1], &panes[2], &panes[3]});
    TimingSink sink(presentation);
    Host host(camera);
    Window window;
    TimerTable timers([&](int id) { window.engine->HandleTimer(id); });
    PlaybackEngine engine(&window, timers, host, state, sink);
    window.engine = &engine;

    int seconds = 0, frames = 0;
    ProbeRecordingDuration(camera, seconds, frames);
    const double rssBefore = PeakRssMb();
    engine.ResetForNewItem(ActiveList::Pc, 1);
    engine.SetCurrentItem(seconds, frames);
    engine.StartItemTimers();
    if (!SpinUntil([&] { return window.ended; }, (seconds + 60) * 1000)) {
        std::fprintf(stderr, "playback did not end\n");
        return 1;
    }
    const double rssPeak = PeakRssMb();
    const std::vector<Clock::time_point> shown = sink.shown();
    if (shown.size() < 100) {
        std::fprintf(stderr, "only %zu pictures shown\n", shown.size());
        return 1;
    }
    const double recordingPeriod_ms = 1000.0 / engine.frameRate();
    std::vector<double> late_ms;
    for (size_t k = 0; k < shown.size(); ++k) {
        const double actual =
            std::chrono::duration<double, std::milli>(shown[k] - shown[0]).count();
        late_ms.push_back(actual - k * recordingPeriod_ms);
    }
    const double meanPeriod_ms = (late_ms.back() + (shown.size() - 1) * recordingPeriod_ms) /
                                 static_cast<double>(shown.size() - 1);
    const double periodError =
        std::fabs(meanPeriod_ms - recordingPeriod_ms) / recordingPeriod_ms * 100;
    auto meanOf = [](auto first, auto last) {
        double sum = 0;
        for (auto it = first; it != last; ++it) {
            sum += *it;
        }
        return sum / static_cast<double>(last - first);
    };
    const double lagStart = meanOf(late_ms.begin(), late_ms.begin() + 30);
    const double lagEnd = meanOf(late_ms.end() - 30, late_ms.end());
    bool met = true;
    std::fprintf(stderr, "playback: %zu channel-0 pictures, mean period %.3f ms (recording %.3f)\n",
                 shown.size(), meanPeriod_ms, recordingPeriod_ms);
    met &= PrintGoal("playback_period_error_pct", periodError, "<=", 1, meanPeriod_ms,
                     recordingPeriod_ms);
    const double p99 = Percentile(late_ms, 0.99);
    met &= PrintGoal("playback_p99_late_ms", p99, "<=", 10, p99, 0);
    met &= PrintGoal("playback_lag_growth_ms", lagEnd - lagStart, "<=", 20, lagEnd, lagStart);
    met &= PrintGoal("playback_rss_over_file_mb", rssPeak - fileMb, "<=", 250, rssPeak, fileMb);
    (void)rssBefore;

    // Seek latency: play again, let the reader finish, then seek to assorted positions.
    window.ended = window.readerDone = false;
    engine.ResetForNewItem(ActiveList::Pc, 1);
    engine.SetCurrentItem(seconds, frames);
    engine.StartItemTimers();
    if (!SpinUntil([&] { return window.readerDone; }, 60000)) {
        std::fprintf(stderr, "the recording did not load\n");
        return 1;
    }
    std::vector<double> seek_ms;
    const int positions[] = {300, 900, 150, 1500, 600, 1200, 60, 1700, 450, 1050, 750};
    for (int position : positions) {
        SpinUntil([] { return false; }, 150);
        const size_t before = sink.count();
        const auto start = Clock::now();
        engine.SeekSlider(position);
        if (!SpinUntil([&] { return sink.count() > before; }, 5000)) {
            std::fprintf(stderr, "no picture after a seek\n");
            return 1;
        }
        seek_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double seekMedian = Median(seek_ms);
    met &= PrintGoal("seek_latency_ms", seekMedian, "<=", 150, seekMedian, 100);
    engine.Stop();
    engine.Teardown();
    return met ? 0 : 1;
}
