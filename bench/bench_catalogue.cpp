// Building the card's catalogue against plain libavformat on the same recordings:
//   catalogue_vs_probe_loop  CardCatalogue::BuildCatalogue of a card with 2,000 recordings
//                            (walk, attributes, duration probe, entries and rows) vs a loop
//                            that walks the same folders, stats every file and opens it with
//                            avformat_open_input, reads the first stream's frame count and
//                            closes it. The catalogue's probe opens each recording exactly
//                            so (no stream-info probing); the peer reads header-repaired
//                            copies, since plain libavformat cannot read the camera's header.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "catalogue/camera_card.h"
#include "catalogue/card_list_sink.h"
#include "catalogue/catalogue.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kEvent = 400;
constexpr int kDriving = 1200;
constexpr int kParking = 400;
constexpr int kRecordings = kEvent + kDriving + kParking;
constexpr int kRuns = 5;

const char* const kFolders[] = {"EVENT", "DRIVE", "PARK"};

// The card for the catalogue and a copy of its three folders with repaired headers.
bool PrepareCard(std::string& card, std::string& repaired) {
    const fs::path dir = fs::path(InputDir()) / "catalogue2000";
    card = (dir / "card").string();
    repaired = (dir / "repaired").string();
    const std::string marker = (dir / ".complete").string();
    if (fs::exists(marker)) {
        return true;
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string args = "'" + card + "' --event " + std::to_string(kEvent) + " --drive " +
                             std::to_string(kDriving) + " --park " + std::to_string(kParking) +
                             " --seconds 1 --size 80x32 --channels 2 --jobs 2";
    if (!GenerateOnce((dir / "card.done").string(), args)) {
        return false;
    }
    for (const char* folder : kFolders) {
        fs::create_directories(fs::path(repaired) / folder);
        for (const auto& item : fs::directory_iterator(fs::path(card) / folder)) {
            if (item.is_regular_file() &&
                !WriteRepairedCopy(
                    item.path().string(),
                    (fs::path(repaired) / folder / item.path().filename()).string())) {
                return false;
            }
        }
    }
    std::FILE* f = std::fopen(marker.c_str(), "w");
    if (f) {
        std::fclose(f);
    }
    return true;
}

// The card list as the panel would receive it, kept so the rows are really made.
class CountingSink final : public CardListSink {
  public:
    void Clear() override { rows = 0; }
    void AppendRow(const CardListRow& row) override { rows += row.title.empty() ? 0 : 1; }
    int rows = 0;
};

double TimeCatalogue(const std::string& card, int& rows, long& frames) {
    CountingSink sink;
    CardCatalogue catalogue(&sink);
    const auto start = Clock::now();
    catalogue.BuildCatalogue({card + "/", 1, kFolderDrive});
    const double seconds = SecondsSince(start);
    rows = sink.rows;
    frames = 0;
    for (int i = 0; i < catalogue.EntryTotal(); ++i) {
        frames += catalogue.Entry(i)->durationSec;
    }
    return seconds;
}

// The peer: the same depth-first walk, a stat per file and libavformat's own open.
void PeerWalk(const std::string& folder, int& files, long& seconds) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            if (entry->d_name[0] != '.') {
                PeerWalk(path, files, seconds);
            }
            continue;
        }
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        ++files;
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) == 0) {
            if (context->nb_streams > 0) {
                const AVStream* first = context->streams[0];
                seconds += static_cast<long>(av_q2d(first->time_base) *
                                             static_cast<double>(first->nb_frames));
            }
            avformat_close_input(&context);
        }
    }
    closedir(dir);
}

double TimePeer(const std::string& repaired, int& files, long& seconds) {
    files = 0;
    seconds = 0;
    const auto start = Clock::now();
    for (const char* folder : kFolders) {
        PeerWalk(repaired + "/" + folder, files, seconds);
    }
    return SecondsSince(start);
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    std::string card, repaired;
    if (!PrepareCard(card, repaired)) {
        std::fprintf(stderr, "cannot prepare the card\n");
        return 1;
    }
    int rows = 0, files = 0;
    long ourSeconds = 0, peerSeconds = 0;
    TimeCatalogue(card, rows, ourSeconds);  // warm the page cache
    TimePeer(repaired, files, peerSeconds);
    if (rows != kRecordings || files != kRecordings || ourSeconds != peerSeconds) {
        std::fprintf(stderr, "the two sides disagree: rows %d files %d seconds %ld / %ld\n", rows,
                     files, ourSeconds, peerSeconds);
        return 1;
    }
    std::vector<double> ours, peer;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(TimeCatalogue(card, rows, ourSeconds));
        peer.push_back(TimePeer(repaired, files, peerSeconds));
    }
    std::fprintf(stderr, "catalogue runs:");
    for (double s : ours) {
        std::fprintf(stderr, " %.4f", s);
    }
    std::fprintf(stderr, "\nprobe loop runs:");
    for (double s : peer) {
        std::fprintf(stderr, " %.4f", s);
    }
    std::fprintf(stderr, "\n");
    const double o = Median(ours), p = Median(peer);
    return PrintGoal("catalogue_vs_probe_loop", o / p, "<=", 1.3, o, p) ? 0 : 1;
}
