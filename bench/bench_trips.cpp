// Grouping a card's recordings into trips, on top of the catalogue build:
//   trip_group_ms_per_1000  IndexTrips over the entries of a built catalogue (2,000
//                           recordings of a cardgen card, the card of bench_catalogue),
//                           in milliseconds per 1,000 recordings; the peer is the whole
//                           BuildCatalogue (walk, attributes, duration probe, entries,
//                           trips, rows) per 1,000 recordings.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "catalogue/camera_card.h"
#include "catalogue/catalogue.h"
#include "trips/trips.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;
using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kEvent = 400;
constexpr int kDriving = 1200;
constexpr int kParking = 400;
constexpr int kRecordings = kEvent + kDriving + kParking;
constexpr int kBuildRuns = 5;
constexpr int kGroupRuns = 21;

// The card bench_catalogue uses (generated once into the same cache folder).
bool PrepareCard(std::string& card) {
    const fs::path dir = fs::path(InputDir()) / "catalogue2000";
    card = (dir / "card").string();
    fs::create_directories(dir);
    const std::string args = "'" + card + "' --event " + std::to_string(kEvent) + " --drive " +
                             std::to_string(kDriving) + " --park " + std::to_string(kParking) +
                             " --seconds 1 --size 80x32 --channels 2 --jobs 2";
    return GenerateOnce((dir / "card.done").string(), args);
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    std::string card;
    if (!PrepareCard(card)) {
        std::fprintf(stderr, "cannot prepare the card\n");
        return 1;
    }
    std::vector<double> builds;
    std::vector<RecordingEntry> entries;
    size_t trips = 0;
    for (int run = 0; run <= kBuildRuns; ++run) {
        CardCatalogue catalogue;
        const auto start = Clock::now();
        catalogue.BuildCatalogue({card + "/", 1, kFolderDrive});
        const double seconds = SecondsSince(start);
        if (run > 0) {
            builds.push_back(seconds);  // the first run warms the page cache
        }
        entries.clear();
        for (int i = 0; i < catalogue.EntryTotal(); ++i) {
            entries.push_back(*catalogue.Entry(i));
        }
        trips = catalogue.Trips().size();
    }
    // cardgen's card is one drive (events among the driving recordings) and one parking
    // period, back to back.
    if (entries.size() != static_cast<size_t>(kRecordings) || trips != 2) {
        std::fprintf(stderr, "unexpected card: %zu entries, %zu trips\n", entries.size(), trips);
        return 1;
    }
    std::vector<double> groups;
    for (int run = 0; run < kGroupRuns; ++run) {
        const auto start = Clock::now();
        const TripIndex index = IndexTrips(entries);
        groups.push_back(SecondsSince(start));
        if (index.trips.size() != trips) {
            std::fprintf(stderr, "grouping disagrees with the build\n");
            return 1;
        }
    }
    const double per1000 = 1000.0 / kRecordings * 1000.0;  // seconds of 2,000 -> ms per 1,000
    const double ours = Median(groups) * per1000;
    const double peer = Median(builds) * per1000;
    std::fprintf(stderr, "grouping %.4f ms, build %.1f ms per 1,000 recordings\n", ours, peer);
    return PrintGoal("trip_group_ms_per_1000", ours, "<=", 5.0, ours, peer) ? 0 : 1;
}
