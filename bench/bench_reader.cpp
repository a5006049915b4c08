// Recording access against plain libavformat on the same files:
//   probe_vs_avformat           ProbeRecordingDuration over 1,000 recordings vs an
//                               avformat_open_input/avformat_close_input loop
//   readsample_vs_av_read_frame ReadSample through a 60 s 4-channel recording vs an
//                               av_read_frame loop
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "media/demux.h"
#include "media/recording_reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using namespace kestro;
using namespace kestro::bench;

namespace {

// Each distinct source is copied 100 times (1000 / 10), so only ten recordings have to be
// generated while the probes still open 1,000 separate paths.
constexpr int kProbeFiles = 1000;
constexpr int kDistinctProbeFiles = 10;
// An odd count leaves one middle run for the median.
constexpr int kRuns = 7;

// Camera files (zeroed headers) for our probe and header-repaired copies for the peer.
bool PrepareProbeInputs(std::vector<std::string>& ours, std::vector<std::string>& peer) {
    const fs::path dir = fs::path(InputDir()) / "probe";
    const fs::path camera = dir / "camera";
    const fs::path repaired = dir / "repaired";
    const std::string marker = (dir / ".complete").string();
    // The marker is created last, so a preparation that stopped halfway leaves none, and the next
    // run wipes the directory and starts again.
    if (!fs::exists(marker)) {
        fs::remove_all(dir);
        fs::create_directories(camera);
        fs::create_directories(repaired);
        std::vector<std::string> distinct;
        for (int i = 0; i < kDistinctProbeFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "20261130_12%02d00_I.CDR", i);
            const std::string path = (dir / name).string();
            // For i = 7 this gives 4 channels (1 + 7 % 4), 2 seconds (1 + 7 % 3) and seed 7. The
            // cycles of 4 and 3 only repeat together after 12, so the ten files all differ in
            // their channel and length pair.
            const std::string args = "--file " + path + " --channels " + std::to_string(1 + i % 4) +
                                     " --seconds " + std::to_string(1 + i % 3) + " --seed " +
                                     std::to_string(i);
            // The .done path lies inside dir, so the remove_all above clears it along with the
            // recordings.
            if (!GenerateOnce(path + ".done", args)) {
                return false;
            }
            distinct.push_back(path);
        }
        for (int i = 0; i < kProbeFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%04d_I.CDR", i);
            // Copy 0123 comes from distinct[3]. Both directories get the same source under the
            // same name.
            const std::string& source = distinct[i % kDistinctProbeFiles];
            fs::copy_file(source, camera / name, fs::copy_options::overwrite_existing);
            if (!WriteRepairedCopy(source, (repaired / name).string())) {
                return false;
            }
        }
        std::FILE* f = std::fopen(marker.c_str(), "w");
        if (f) {
            std::fclose(f);
        }
    }
    // Runs whether or not the files were just made. Building the names from the index keeps both
    // lists in the same order, so entry i is the same recording on each side. The lists are
    // appended to, so they must come in empty.
    for (int i = 0; i < kProbeFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%04d_I.CDR", i);
        ours.push_back((camera / name).string());
        peer.push_back((repaired / name).string());
    }
    return true;
}

double TimeOurProbe(const std::vector<std::string>& files, long& checksum) {
    const auto start = Clock::now();
    for (const std::string& file : files) {
        int seconds = 0, frames = 0;
        ProbeRecordingDuration(file, seconds, frames);
        checksum += seconds + frames;
    }
    return SecondsSince(start);
}

double TimePeerProbe(const std::vector<std::string>& files, long& checksum) {
    const auto start = Clock::now();
    for (const std::string& file : files) {
        AVFormatContext* context = nullptr;
        // Only opening is timed, with no avformat_find_stream_info call. A failed open leaves
        // nothing to close, hence the close inside the branch.
        if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) == 0) {
            checksum += context->streams[0]->nb_frames;
            avformat_close_input(&context);
        }
    }
    return SecondsSince(start);
}

// Opening and closing count towards the time, as they do in TimePeerRead. The buffer comes from
// the caller, so its allocation does not.
double TimeOurRead(const std::string& file, std::vector<uint8_t>& buffer, long& bytes) {
    const auto start = Clock::now();
    RecordingReader reader;
    ChannelInfo info;
    if (reader.OpenRecordingFile(file, info) != 1) {
        return -1;
    }
    ForEachSample(reader, buffer, [&](const Sample& sample) { bytes += sample.bytes.size(); });
    reader.CloseRecording();
    return SecondsSince(start);
}

double TimePeerRead(const std::string& file, long& bytes) {
    const auto start = Clock::now();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) != 0) {
        return -1;
    }
    AVPacket* packet = av_packet_alloc();
    // av_read_frame returns a negative value at the end of the file and on an error, so either one
    // ends the loop.
    while (av_read_frame(context, packet) >= 0) {
        bytes += packet->size;
        // The one packet is reused, so its data must be released before the next read or each
        // frame would leak.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return SecondsSince(start);
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    bool met = true;

    std::vector<std::string> ours, peer;
    if (!PrepareProbeInputs(ours, peer)) {
        std::fprintf(stderr, "cannot prepare probe inputs\n");
        return 1;
    }
    std::vector<double> oursProbe, peerProbe;
    long checkOurs = 0, checkPeer = 0;
    TimeOurProbe(ours, checkOurs);  // warm the page cache
    TimePeerProbe(peer, checkPeer);
    // Alternating the two sides spreads a slow spell of the machine over both instead of just one.
    for (int run = 0; run < kRuns; ++run) {
        oursProbe.push_back(TimeOurProbe(ours, checkOurs));
        peerProbe.push_back(TimePeerProbe(peer, checkPeer));
    }
    const double probeOurs = Median(oursProbe), probePeer = Median(peerProbe);
    // The goal is a ratio of medians: 0.24 s against 0.20 s is 1.2 and within 1.3, while 0.28 s is
    // 1.4 and over it. The &= does not stop at a miss, so the read benchmark still runs.
    met &= PrintGoal("probe_vs_avformat", probeOurs / probePeer, "<=", 1.3, probeOurs, probePeer);

    // A 60 s four-channel recording at 1280x720.
    const std::string camera = InputDir() + "/read60/20261130_120000_I.CDR";
    const std::string repaired = InputDir() + "/read60/repaired.avi";
    // The repaired copy is written only once the recording is there, and again at every start.
    if (!GenerateOnce(
            InputDir() + "/read60.done",
            "--file " + camera + " --channels 4 --seconds 60 --size 1280x720 --bitrate 2000") ||
        !WriteRepairedCopy(camera, repaired)) {
        std::fprintf(stderr, "cannot prepare the 60 s recording\n");
        return 1;
    }
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    std::vector<double> oursRead, peerRead;
    long bytesOurs = 0, bytesPeer = 0;
    TimeOurRead(camera, buffer, bytesOurs);
    TimePeerRead(repaired, bytesPeer);
    for (int run = 0; run < kRuns; ++run) {
        oursRead.push_back(TimeOurRead(camera, buffer, bytesOurs));
        peerRead.push_back(TimePeerRead(repaired, bytesPeer));
    }
    const double readOurs = Median(oursRead), readPeer = Median(peerRead);
    met &= PrintGoal("readsample_vs_av_read_frame", readOurs / readPeer, "<=", 1.1, readOurs,
                     readPeer);
    // A missed goal exits with 1, the same code as a failed preparation; the latter also prints a
    // message to standard error.
    return met ? 0 : 1;
}
