// A trip's recordings played as one, with the real engine and threads, sound on SDL's disk
// driver in real time, four 520x300 panes, software decoding.
//
// Input: a cardgen card with one trip of five 10 s driving recordings, two 1920x1080 30 fps
// H.264 channels at 8 Mbit/s each (noisy pictures, so the encoder spends the bit rate).
//   boundary_gap_ms   wall time between the last channel-0 picture shown of one recording and
//                     the first of the next, minus the frame periods between them (one when
//                     none was dropped), over the trip's four boundaries: the largest; the
//                     median is printed as ours' peer. The same five recordings played one
//                     after another by the list's auto-next (outside a trip) are reported as
//                     "REPORT boundary_gap_autonext_ms" (median), the peer the trip is
//                     measured against.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_engine.h"
#include "media/playback_engine.h"
#include "media/presentation.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;
constexpr int kFiles = 5;

// The card list of the trip: row r + 1 plays entry r.
class TripHost : public NullPlaybackHost {
  public:
    bool CardListReady() override { return true; }
    std::optional<RecordingEntry> CardEntry(int index) override {
        if (index < 0 || index >= static_cast<int>(entries.size())) {
            return std::nullopt;
        }
        return entries[index];
    }
    const EntryPathSource& EntryPaths() override { return paths; }
    std::optional<NextInTrip> NextTripRecording() override {
        const int next = engine->currentItem() + 1;
        if (!trip || next >= static_cast<int>(entries.size())) {
            return std::nullopt;
        }
        return NextInTrip{next + 1, next};
    }

    struct Paths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry& entry) const override {
            const auto found = byName.find(entry.name);
            return found == byName.end() ? std::nullopt : std::optional(found->second);
        }
        std::map<std::string, std::string> byName;
    } paths;
    PlaybackEngine* engine = nullptr;
    bool trip = true;
    std::vector<RecordingEntry> entries;
};

// The window: routes the engine's messages and timers; outside a trip, the list's auto-next
// plays the next recording until the last has ended.
class Window : public QObject {
  public:
    PlaybackEngine* engine = nullptr;
    int playing = 0;
    bool ended = false;

    void Play(int entry) {
        playing = entry;
        engine->ResetForNewItem(ActiveList::Card, entry + 1);
        engine->SetCurrentItem(entry);
        engine->StartItemTimers();
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessage::EventType()) {
            return QObject::event(e);
        }
        auto* m = static_cast<WindowMessage*>(e);
        if (m->number == IdNumber(EngineMessage::UM_PLAY_NEXT)) {
            if (engine->currentItem() + 1 < kFiles) {
                Play(engine->currentItem() + 1);
            } else {
                ended = true;
            }
            return true;
        }
        engine->HandleMessage(m->number, m->wParam, m->lParam);
        return true;
    }
};

// The gaps at the recordings' boundaries of one run through the five recordings, in ms.
std::vector<double> PlayTrip(const std::vector<std::string>& files, bool trip) {
    EngineState state;
    MemoryPaneTarget panes[kPaneCount];
    VideoPresentation presentation(state);
    TimingSink sink(presentation);
    TripHost host;
    Window window;
    TimerTable timers([&](int id) { window.engine->HandleTimer(id); });
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const int x = (pane % 2) * kPaneWidth, y = (pane / 2) * kPaneHeight;
        state.setPaneRect(pane, {x, y, x + kPaneWidth, y + kPaneHeight});
    }
    presentation.CreatePaneRenderers({&panes[0], &panes[1], &panes[2], &panes[3]});
    host.trip = trip;
    std::vector<int64_t> firstFrame;  // of each recording on the trip's timeline
    int64_t frames = 0;
    for (const std::string& file : files) {
        RecordingEntry entry;
        const std::string name = std::filesystem::path(file).filename().string();
        std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
        ProbeRecordingDuration(file, entry.durationSec, entry.frameCount);
        host.entries.push_back(entry);
        host.paths.byName[name] = file;
        firstFrame.push_back(frames);
        frames += entry.frameCount;
    }
    PlaybackEngine engine(&window, timers, host, state, sink);
    host.engine = &engine;
    window.engine = &engine;
    engine.OpenAudioOutput(false, "");

    // Channel-0 pictures shown: the frame on the trip's timeline and when. Outside a trip
    // the frames start at 0 in each recording (a smaller frame than the one before).
    std::mutex lock;
    std::vector<std::pair<int64_t, Clock::time_point>> shown;
    int recording = 0;
    int64_t previous = -1;
    engine.setFrameReportHook([&](const FrameReport& report) {
        if (!report.presented || report.shownFrames[kChannelPane[0]] != report.frame) {
            return;
        }
        std::lock_guard guard(lock);
        int64_t frame = report.frame;
        if (!trip) {
            if (frame < previous) {
                ++recording;
            }
            previous = frame;
            frame += firstFrame[std::min(recording, kFiles - 1)];
        }
        shown.emplace_back(frame, sink.last());
    });
    window.Play(0);
    if (!SpinUntil([&] { return window.ended; }, 300000)) {
        std::fprintf(stderr, "the trip did not play to its end\n");
        engine.Teardown();
        return {};
    }
    engine.Teardown();

    const double period_ms = 1000.0 / 30;
    std::vector<double> gaps;
    for (int file = 1; file < kFiles; ++file) {
        const int64_t boundary = firstFrame[file];
        const auto after = std::find_if(shown.begin(), shown.end(),
                                        [&](const auto& s) { return s.first >= boundary; });
        if (after == shown.begin() || after == shown.end()) {
            continue;
        }
        const auto before = after - 1;
        const double wall_ms =
            std::chrono::duration<double, std::milli>(after->second - before->second).count();
        gaps.push_back(wall_ms - static_cast<double>(after->first - before->first) * period_ms);
    }
    return gaps;
}

}  // namespace

int main(int argc, char** argv) {
    // Sound in real time into nowhere, unless the caller chose otherwise.
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);

    const std::string card = InputDir() + "/trip-1080p";
    if (!GenerateOnce(InputDir() + "/trip-1080p.done",
                      card + " --event 0 --drive 5 --park 0 --seconds 10 --channels 2"
                             " --size 1920x1080 --bitrate 8000 --noise 6 --preset ultrafast")) {
        std::fprintf(stderr, "cannot prepare the trip's recordings\n");
        return 1;
    }
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(card + "/DRIVE")) {
        if (file.path().extension() == ".CDR") {
            files.push_back(file.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.size() != static_cast<size_t>(kFiles)) {
        std::fprintf(stderr, "the card holds %zu recordings\n", files.size());
        return 1;
    }

    const std::vector<double> gaps = PlayTrip(files, true);
    const std::vector<double> autoNext = PlayTrip(files, false);
    if (gaps.size() != kFiles - 1 || autoNext.size() != kFiles - 1) {
        std::fprintf(stderr, "boundaries measured: %zu in the trip, %zu by auto-next\n",
                     gaps.size(), autoNext.size());
        return 1;
    }
    for (size_t i = 0; i < gaps.size(); ++i) {
        std::fprintf(stderr, "boundary %zu: %.2f ms (auto-next %.2f ms)\n", i + 1, gaps[i],
                     autoNext[i]);
    }
    const double largest = *std::max_element(gaps.begin(), gaps.end());
    const double autoNextMedian = Median(autoNext);
    std::printf("REPORT boundary_gap_autonext_ms value=%.3f ours=%.2f peer=%.2f\n", autoNextMedian,
                autoNextMedian, *std::max_element(autoNext.begin(), autoNext.end()));
    const bool met = PrintGoal("boundary_gap_ms", largest, "<=", 33, largest, Median(gaps));
    return met ? 0 : 1;
}
