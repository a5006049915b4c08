// A soak run: the real engine and its threads, headless, play a card of 20 short recordings
// again and again, each recording ending into the next as auto-next does, for 100 recordings
// in all: the viewer left playing for hours, in a few minutes.
//   soak_rss_growth_mb   resident memory after the 100th recording minus after the 10th,
//                        each taken once the allocator has handed its free pages back to the
//                        system (malloc_trim): what is left is memory in use, so a leak shows
//                        and the allocator's caching does not
//   soak_threads_left    threads alive once playing has stopped, beyond those alive before
//                        the first recording started
// The per-recording resident memory (as it stands, untrimmed) and thread counts go to
// standard error, with the untrimmed growth.
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "media/headless_playback.h"
#include "media/playback_engine.h"
#include "media/presentation.h"

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kRecordingsOnCard = 20;
constexpr int kRecordingsPlayed = 100;
constexpr int kFirstMeasured = 10;  // the first recordings fill caches and pools
constexpr int kPaneWidth = 480;
constexpr int kPaneHeight = 270;

// A PC list of the card's recordings: row 1 is the first (row 0 is the list's way up).
class Host : public NullPlaybackHost {
  public:
    explicit Host(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    std::optional<PlayItem> Resolve(const PlayRequest& request) override {
        return FilePlayItem(request, Path(request.row), Path(request.row));
    }

  private:
    std::string Path(int row) const {
        return row >= 1 && row <= static_cast<int>(m_paths.size()) ? m_paths[row - 1]
                                                                   : std::string();
    }
    std::vector<std::string> m_paths;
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

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

int ThreadCount() {
    std::error_code ec;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const std::string card = InputDir() + "/soak-card";
    if (!GenerateOnce(
            InputDir() + "/soak-card.done",
            card + " --event 4 --drive 12 --park 4 --seconds 3 --channels 4" + " --size 640x360")) {
        std::fprintf(stderr, "cannot prepare the soak card\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (const char* folder : {"EVENT", "DRIVE", "PARK"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(card + "/" + folder, ec)) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() != kRecordingsOnCard) {
        std::fprintf(stderr, "the soak card holds %zu recordings, not %d\n", paths.size(),
                     kRecordingsOnCard);
        return 1;
    }
    std::vector<int> seconds(paths.size()), frames(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        ProbeRecordingDuration(paths[i], seconds[i], frames[i]);
    }

    EngineState state;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const int x = (pane % 2) * kPaneWidth, y = (pane / 2) * kPaneHeight;
        state.setPaneRect(pane, {x, y, x + kPaneWidth, y + kPaneHeight});
    }
    // The pane images outlive the presentation, which detaches from them as it goes.
    MemoryPaneTarget panes[kPaneCount];
    VideoPresentation presentation(state);
    presentation.CreatePaneRenderers({&panes[0], &panes[1], &panes[2], &panes[3]});
    Host host(paths);
    int playedToTheEnd = 0;  // UM_PLAY_NEXT seen: the list would play its next row
    EngineRouter window([&](const WindowMessage& m) {
        playedToTheEnd += m.number == IdNumber(EngineMessage::UM_PLAY_NEXT) ? 1 : 0;
        return false;
    });
    PlaybackEngine engine(&window, window.timers(), host, state, presentation);
    window.Attach(&engine);

    const int baselineThreads = ThreadCount();
    double rssAtFirstMeasured = 0;           // untrimmed
    double trimmedAtFirstMeasured = 0;       // after malloc_trim
    double rssLowest = 1e9, rssHighest = 0;  // from the first measured recording on
    const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    for (int played = 0; played < kRecordingsPlayed; ++played) {
        const int index = played % kRecordingsOnCard;
        engine.ResetForNewItem(ActiveList::Pc, index + 1);
        engine.SetCurrentFile(seconds[index], frames[index]);
        engine.StartItemTimers();
        if (!SpinUntil([&] { return playedToTheEnd > played; }, (seconds[index] + 30) * 1000)) {
            std::fprintf(stderr, "recording %d (%s) did not end\n", played + 1,
                         paths[index].c_str());
            return 1;
        }
        const double rss = ResidentMb();
        if (played + 1 == kFirstMeasured) {
            rssAtFirstMeasured = rss;
            malloc_trim(0);
            trimmedAtFirstMeasured = ResidentMb();
        }
        if (played + 1 >= kFirstMeasured) {
            rssLowest = std::min(rssLowest, rss);
            rssHighest = std::max(rssHighest, rss);
        }
        std::fprintf(stderr, "soak: %3d recordings, %.0f s, RSS %.1f MB, %d threads\n", played + 1,
                     started.elapsed() / 1000.0, rss, ThreadCount());
    }
    const double rssAtEnd = ResidentMb();
    malloc_trim(0);
    const double trimmedAtEnd = ResidentMb();
    std::fprintf(stderr,
                 "soak: untrimmed RSS %.1f MB after the %dth recording, %.1f MB after the "
                 "%dth: growth %.1f MB\n",
                 rssAtFirstMeasured, kFirstMeasured, rssAtEnd, kRecordingsPlayed,
                 rssAtEnd - rssAtFirstMeasured);
    // The allocator keeps freed blocks of the workers' arenas for a while, so the figure moves
    // up and down between recordings; a leak would make its lows keep rising (the lines above).
    std::fprintf(stderr, "soak: RSS from the %dth recording on between %.1f and %.1f MB\n",
                 kFirstMeasured, rssLowest, rssHighest);

    // The user stops; the workers end and are joined.
    engine.Stop();
    SpinUntil(
        [&] { return !engine.readerExists() && !engine.decoderExists() && !engine.audioExists(); },
        10000);
    SpinUntil([] { return false; }, 500);
    const int threadsLeft = ThreadCount() - baselineThreads;
    engine.Teardown();
    std::fprintf(stderr,
                 "soak: %d threads before the first recording, %d after Stop, %d after "
                 "the engine's teardown\n",
                 baselineThreads, baselineThreads + threadsLeft, ThreadCount());

    bool met = true;
    met &= PrintGoal("soak_rss_growth_mb", trimmedAtEnd - trimmedAtFirstMeasured, "<=", 10,
                     trimmedAtEnd, trimmedAtFirstMeasured);
    met &= PrintGoal("soak_threads_left", threadsLeft, "<=", 0, baselineThreads + threadsLeft,
                     baselineThreads);
    return met ? 0 : 1;
}
