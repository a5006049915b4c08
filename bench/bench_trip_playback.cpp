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
//   trip_seek_ms      wall time from a seek into another recording of the trip playing (at a
//                     random frame, eight seeks in a row among the five recordings, a second
//                     apart) to the first channel-0 picture shown there, EngineTimer::Resume's
//                     100 ms hold included: the median (the largest printed as ours' peer).
//                     The same seeks made by a play request of the recording, as before trips
//                     seeked without a stop, are reported as "REPORT trip_seek_request_ms"
//                     (median of three). Recordings of a camera's usual length, a trip of
//                     three 60 s recordings with four 1920x1080 channels at 8 Mbit/s and
//                     sound (the playback benchmark's recording under three names): seeks to
//                     the first picture of another recording ("REPORT
//                     trip_seek_long_start_ms") and into its middle
//                     ("REPORT trip_seek_long_middle_ms"), medians of three.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_engine.h"
#include "media/headless_playback.h"
#include "media/playback_engine.h"
#include "media/presentation.h"
#include "tests/support/trip_list_host.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kPaneWidth = 520;
constexpr int kPaneHeight = 300;
constexpr int kFiles = 5;

// The window: routes the engine's messages and timers; outside a trip, the list's auto-next
// plays the next recording until the last has ended; a play request plays its entry.
class Window : public EngineRouter {
  public:
    PlaybackEngine* engine = nullptr;
    int playing = 0;
    bool ended = false;

    void Play(int entry) {
        playing = entry;
        engine->ResetForNewItem(ActiveList::Card, entry + 1);
        engine->SetCurrentEntry(entry);
        engine->StartItemTimers();
    }

  protected:
    bool Intercept(const WindowMessage& m) override {
        if (m.number == IdNumber(EngineMessage::UM_PLAY_ITEM)) {
            Play(static_cast<int>(m.lParam));
            return true;
        }
        if (m.number == IdNumber(EngineMessage::UM_PLAY_NEXT)) {
            if (engine->currentEntry() + 1 < kFiles) {
                Play(engine->currentEntry() + 1);
            } else {
                ended = true;
            }
            return true;
        }
        return false;
    }
};

// The engine playing the trip's recordings (`trip`: as one) into four panes, with a hook on
// every frame report.
struct TripRun {
    TripRun(const std::vector<std::string>& files, bool trip)
        : presentation(state), sink(presentation) {
        for (int pane = 0; pane < kPaneCount; ++pane) {
            const int x = (pane % 2) * kPaneWidth, y = (pane / 2) * kPaneHeight;
            state.setPaneRect(pane, {x, y, x + kPaneWidth, y + kPaneHeight});
        }
        presentation.CreatePaneRenderers({&panes[0], &panes[1], &panes[2], &panes[3]});
        host.trip = trip;
        int64_t frames = 0;
        for (const std::string& file : files) {
            firstFrame.push_back(frames);
            frames += host.Add(file).frameCount;
        }
        engine = std::make_unique<PlaybackEngine>(&window, window.timers(), host, state, sink);
        host.engine = engine.get();
        window.engine = engine.get();
        window.Attach(engine.get());
        engine->OpenAudioOutput(false, "");
    }
    ~TripRun() { engine->Teardown(); }

    EngineState state;
    MemoryPaneTarget panes[kPaneCount];
    VideoPresentation presentation;
    TimingSink sink;
    test::TripListHost host;
    Window window;
    std::vector<int64_t> firstFrame;  // of each recording on the trip's timeline
    std::unique_ptr<PlaybackEngine> engine;
};

// The gaps at the recordings' boundaries of one run through the five recordings, in ms.
std::vector<double> PlayTrip(const std::vector<std::string>& files, bool trip) {
    TripRun run(files, trip);
    PlaybackEngine& engine = *run.engine;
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
            frame += run.firstFrame[std::min(recording, kFiles - 1)];
        }
        shown.emplace_back(frame, run.sink.last());
    });
    run.window.Play(0);
    if (!SpinUntil([&] { return run.window.ended; }, 300000)) {
        std::fprintf(stderr, "the trip did not play to its end\n");
        engine.Teardown();  // before the hook's state goes
        return {};
    }
    engine.Teardown();

    const double period_ms = 1000.0 / 30;
    std::vector<double> gaps;
    for (int file = 1; file < kFiles; ++file) {
        const int64_t boundary = run.firstFrame[file];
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

// Seeks into other recordings of the trip while it plays, each a second after the picture
// of the one before: the time from each seek to the first channel-0 picture shown in the
// recording sought, in ms. `request`: by the play request, else without a stop.
struct SeekTarget {
    int entry;
    int frame;
};
std::vector<double> SeekAcrossTrip(const std::vector<std::string>& files, bool request,
                                   const std::vector<SeekTarget>& targets) {
    TripRun run(files, true);
    PlaybackEngine& engine = *run.engine;
    // The seek under way (guarded by `lock`): what tells its first picture (another
    // recording tag; for a play request, the count of pictures shown starting again with a
    // new decoder thread) and when it came.
    std::mutex lock;
    bool waiting = false;
    intptr_t tagBefore = 0;
    int64_t presentedBefore = 0;
    std::optional<Clock::time_point> shown;
    engine.setFrameReportHook([&](const FrameReport& report) {
        if (!report.presented || report.shownFrames[kChannelPane[0]] != report.frame) {
            return;
        }
        std::lock_guard guard(lock);
        const int64_t presented = engine.counters().presented;
        const bool arrived =
            request ? presented < presentedBefore : engine.recordingTag() != tagBefore;
        presentedBefore = presented;
        if (waiting && arrived) {
            shown = run.sink.last();
            waiting = false;
        }
    });
    run.window.Play(0);
    if (!SpinUntil([&] { return run.sink.count() > 30 && !engine.readerExists(); }, 60000)) {
        std::fprintf(stderr, "the trip did not start\n");
        engine.Teardown();
        return {};
    }
    std::vector<double> times;
    for (const SeekTarget& target : targets) {
        SpinUntil([] { return false; }, 1000);
        {
            std::lock_guard guard(lock);
            waiting = true;
            shown.reset();
            tagBefore = engine.recordingTag();
        }
        const Clock::time_point start = Clock::now();
        if (request || !engine.SeekIntoRecording(target.entry + 1, target.entry, target.frame)) {
            if (!request) {
                std::fprintf(stderr, "the seek into %d was refused\n", target.entry);
            }
            engine.PlayEntryFrom(target.entry + 1, target.entry, target.frame);
        }
        if (!SpinUntil(
                [&] {
                    std::lock_guard guard(lock);
                    return shown.has_value();
                },
                10000, 5)) {
            std::fprintf(stderr, "no picture after the seek into %d\n", target.entry);
            engine.Teardown();
            return {};
        }
        std::lock_guard guard(lock);
        times.push_back(std::chrono::duration<double, std::milli>(*shown - start).count());
        std::fprintf(stderr, "seek into %d at %d: %.1f ms%s\n", target.entry, target.frame,
                     times.back(), request ? " (play request)" : "");
    }
    engine.Teardown();
    return times;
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

    // Every recording from every other, at frames all over them; the third and fifth seeks
    // go into the next recording, read already.
    const std::vector<SeekTarget> targets = {{3, 150}, {1, 200}, {2, 40}, {4, 60},
                                             {0, 100}, {1, 120}, {3, 30}, {2, 240}};
    const std::vector<double> seeks = SeekAcrossTrip(files, false, targets);
    const std::vector<double> requests =
        SeekAcrossTrip(files, true, {targets.begin(), targets.begin() + 3});

    // One-minute recordings: the first three seeks to a recording's first picture.
    const std::string busy = InputDir() + "/decode4-8mbit.CDR";
    const std::string camera = InputDir() + "/playback4-8mbit.CDR";
    if (!MakeBusyInput(busy) || !MakeSoundInput(busy, camera)) {
        std::fprintf(stderr, "cannot prepare the 60 s 1080p 8 Mbit/s recording\n");
        return 1;
    }
    std::vector<std::string> longFiles;
    const std::filesystem::path longTrip = std::filesystem::path(InputDir()) / "trip-long";
    std::filesystem::create_directories(longTrip);
    for (const char* name :
         {"20261130_120000_N.CDR", "20261130_120100_N.CDR", "20261130_120200_N.CDR"}) {
        const std::filesystem::path link = longTrip / name;
        std::error_code ec;
        if (!std::filesystem::exists(link, ec)) {
            std::filesystem::create_symlink(std::filesystem::absolute(camera), link, ec);
        }
        longFiles.push_back(link.string());
    }
    const std::vector<double> longSeeks =
        SeekAcrossTrip(longFiles, false, {{1, 1}, {2, 1}, {0, 1}, {2, 900}, {1, 900}, {0, 900}});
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
    if (seeks.empty() || requests.empty() || longSeeks.size() != 6) {
        return 1;
    }
    const std::vector<double> starts(longSeeks.begin(), longSeeks.begin() + 3);
    const std::vector<double> middles(longSeeks.begin() + 3, longSeeks.end());
    std::printf("REPORT trip_seek_long_start_ms value=%.3f ours=%.2f peer=%.2f\n", Median(starts),
                Median(starts), *std::max_element(starts.begin(), starts.end()));
    std::printf("REPORT trip_seek_long_middle_ms value=%.3f ours=%.2f peer=%.2f\n", Median(middles),
                Median(middles), *std::max_element(middles.begin(), middles.end()));
    const double requestMedian = Median(requests);
    std::printf("REPORT trip_seek_request_ms value=%.3f ours=%.2f peer=%.2f\n", requestMedian,
                requestMedian, *std::max_element(requests.begin(), requests.end()));
    const double seekMedian = Median(seeks);
    const bool seekMet = PrintGoal("trip_seek_ms", seekMedian, "<=", 150, seekMedian,
                                   *std::max_element(seeks.begin(), seeks.end()));
    return met && seekMet ? 0 : 1;
}
