// Pictures of recordings for the library and the card list, on a cardgen card of 100
// recordings (4 s, three 640x360 30 fps H.264 channels, road pictures, a key frame a second):
//   thumbs_vs_ffmpeg_keyframe  one thumbnail per recording (ExtractKeyFramePictures: the first
//                              channel-0 key frame from 1 s, scaled to 160 px wide, stored as
//                              JPEG through the picture store, flushed and named) against the
//                              ffmpeg CLI making one key-frame thumbnail per file at the same
//                              size: `ffmpeg -skip_frame nokey -ss 1 -i FILE -frames:v 1
//                              -vf scale=160:-2 out.jpg`, run as a process per file.
// The ffmpeg CLI cannot read the camera's files, so its input is channel 0 of each recording
// copied into a plain MP4 by `kestro-dump export --channels 0 --no-sound` (the export's copy
// mode: the original samples), made once with the inputs, outside the timed part.
// Also reported: the thumbnail and the filmstrip of each recording in one read
// (`REPORT pictures_all_ms_per_recording`).
// Options: --runs N (default 3).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/bench_common.h"
#include "library/pictures/key_frame_pictures.h"
#include "library/pictures/picture_store.h"

extern char** environ;

using namespace kestro;
using namespace kestro::bench;

namespace {

constexpr int kRecordings = 100;
constexpr char kCardArguments[] =
    "--drive 100 --event 0 --park 0 --seconds 4 --channels 3 --size 640x360 --pictures road";

// Runs a program without a shell (its start-up is the peer's own cost), its output to
// /dev/null; true when it ends with status 0.
bool RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Recordings(const std::string& card) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(card + "/DRIVE")) {
        if (entry.path().extension() == ".CDR") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Channel 0 of each recording as a plain MP4 for the ffmpeg CLI, made once.
std::vector<std::string> ChannelZeroFiles(const std::vector<std::string>& recordings,
                                          const std::string& folder) {
    std::vector<std::string> files;
    std::filesystem::create_directories(folder);
    for (const std::string& recording : recordings) {
        const std::string name = std::filesystem::path(recording).stem().string();
        const std::string file = folder + "/" + name + "_ch0.mp4";
        if (!std::filesystem::exists(file) &&
            !RunProgram({ExecutableDir() + "/kestro-dump", "export", recording, "--out", folder,
                         "--channels", "0", "--no-sound", "--force"})) {
            std::fprintf(stderr, "cannot copy channel 0 of %s\n", recording.c_str());
            return {};
        }
        files.push_back(file);
    }
    return files;
}

void EmptyFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

// Reads every file once, so that both sides find them in the page cache.
void WarmCache(const std::vector<std::string>& files) {
    std::vector<char> buffer(1 << 20);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        }
    }
    QGuiApplication app(argc, argv);

    const std::string card = InputDir() + "/pictures-card";
    if (!GenerateOnce(card + ".made", card + " " + kCardArguments)) {
        std::fprintf(stderr, "cannot generate the card\n");
        return 1;
    }
    const std::vector<std::string> recordings = Recordings(card);
    if (recordings.size() != static_cast<size_t>(kRecordings)) {
        std::fprintf(stderr, "expected %d recordings in %s\n", kRecordings, card.c_str());
        return 1;
    }
    const std::vector<std::string> channelZero =
        ChannelZeroFiles(recordings, InputDir() + "/pictures-channel0");
    if (channelZero.size() != recordings.size()) {
        return 1;
    }
    WarmCache(recordings);
    WarmCache(channelZero);

    // Outputs per process: another benchmark run may be comparing at the same time.
    const std::string out = InputDir() + "/pictures-out-" + std::to_string(getpid());
    std::vector<double> ours, peer, all;
    for (int run = 0; run < runs; ++run) {
        EmptyFolder(out);
        auto start = Clock::now();
        int made = 0;
        for (size_t i = 0; i < recordings.size(); ++i) {
            const RecordingPictures pictures =
                ExtractKeyFramePictures(recordings[i], kThumbnailPicture);
            if (pictures.thumbnail &&
                StoreThumbnail(out, QuickPictureKey(recordings[i]), *pictures.thumbnail).status ==
                    StoreStatus::Stored) {
                ++made;
            }
        }
        ours.push_back(SecondsSince(start));
        if (made != kRecordings) {
            std::fprintf(stderr, "only %d thumbnails made\n", made);
            return 1;
        }

        EmptyFolder(out);
        start = Clock::now();
        for (size_t i = 0; i < channelZero.size(); ++i) {
            if (!RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                             "-skip_frame", "nokey", "-ss", "1", "-i", channelZero[i], "-frames:v",
                             "1", "-vf", "scale=160:-2", "-y",
                             out + "/" + std::to_string(i) + ".jpg"})) {
                std::fprintf(stderr, "ffmpeg failed on %s\n", channelZero[i].c_str());
                return 1;
            }
        }
        peer.push_back(SecondsSince(start));

        EmptyFolder(out);
        start = Clock::now();
        for (const std::string& recording : recordings) {
            const RecordingPictures pictures = ExtractKeyFramePictures(recording, kAllPictures);
            const std::string key = QuickPictureKey(recording);
            if (pictures.thumbnail) {
                StoreThumbnail(out, key, *pictures.thumbnail);
            }
            if (!pictures.strip.empty()) {
                StoreStrip(out, key, pictures.strip);
            }
        }
        all.push_back(SecondsSince(start));
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);

    const double oursMedian = Median(ours);
    const double peerMedian = Median(peer);
    std::printf("REPORT pictures_all_ms_per_recording value=%.2f ours=%.3f peer=%.3f\n",
                Median(all) * 1000 / kRecordings, Median(all), oursMedian);
    const bool met = PrintGoal("thumbs_vs_ffmpeg_keyframe", oursMedian / peerMedian, "<=", 1.0,
                               oursMedian, peerMedian);
    return met ? 0 : 1;
}
