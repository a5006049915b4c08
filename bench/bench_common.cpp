/*
 * Prepares the benchmarks' input recordings and reports their results. Inputs are costly to make,
 * so each generator first looks for a marker file and writes it only after its last step
 * succeeded; a run that broke off is therefore repeated. Camera recordings are built under a
 * temporary name, then get their header zeroed and are renamed into place by PublishCameraFile.
 * WriteRepairedCopy goes the other way and restores a header that ordinary tools can read.
 */
#include "bench/bench_common.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestro::bench {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // With an even count the two middle values are averaged: 1, 2, 3, 4 gives 2.5, while 1, 2, 3
    // gives 2.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool PrintGoal(const std::string& name, double value, const std::string& op, double target,
               double ours, double peer) {
    std::printf("GOAL %s value=%.3f target=%s%g ours=%.4g peer=%.4g\n", name.c_str(), value,
                op.c_str(), target, ours, peer);
    // Redirected output is buffered; the flush puts the line out now, in step with the messages on
    // stderr.
    std::fflush(stdout);
    // Any `op` other than "<=" is compared as ">=".
    return op == "<=" ? value <= target : value >= target;
}

std::string ExecutableDir() {
    std::error_code ec;
    // On Linux this link names the running executable, so the result does not depend on the
    // working directory. A failed read gives an empty string instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

std::string InputDir() {
    // A program in /b/bin gets /b/bench-inputs, beside the folder of executables.
    const std::filesystem::path dir =
        std::filesystem::path(ExecutableDir()).parent_path() / "bench-inputs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

bool GenerateOnce(const std::string& marker, const std::string& arguments) {
    if (std::filesystem::exists(marker)) {
        return true;
    }
    // The arguments pass through the shell, so callers must quote paths themselves. Only standard
    // output is dropped; error messages stay visible.
    const std::string command = ExecutableDir() + "/cardgen " + arguments + " >/dev/null";
    std::fprintf(stderr, "generating: cardgen %s\n", arguments.c_str());
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    std::ofstream(marker) << arguments << '\n';
    return true;
}

namespace {

// Zeroes the first 12 bytes of `made` (as a camera leaves them), moves it to `camera` and
// writes the marker that it was made.
bool PublishCameraFile(const std::string& made, const std::string& camera,
                       const std::string& marker) {
    {
        // Opening for both reading and writing keeps the rest of the file, where writing alone
        // would truncate it. The enclosing block closes the stream, and so flushes the zeros,
        // before the rename.
        std::fstream file(made, std::ios::in | std::ios::out | std::ios::binary);
        const char zeros[12] = {};
        file.write(zeros, sizeof zeros);
        if (!file) {
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(made, camera, ec);
    if (ec) {
        return false;
    }
    std::ofstream(marker) << "made\n";
    return true;
}

}  // namespace

bool MakeBusyInput(const std::string& camera) {
    const std::string marker = camera + ".done";
    if (std::ifstream(marker).good()) {
        return true;
    }
    const std::string source = camera + ".tmp.avi";
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    // The pictures repeat, but the flips and the noise seeds 1 to 4 make all four channels differ.
    // The third input, for example, is testsrc2 with hflip and seed 3.
    const char* const pictures[4] = {"testsrc2", "testsrc", "testsrc2", "testsrc"};
    const char* const turns[4] = {"", "", ",hflip", ",vflip"};
    for (int c = 0; c < 4; ++c) {
        command += std::string(" -f lavfi -i ") + pictures[c] + "=s=1920x1080:r=30:d=60" +
                   turns[c] + ",noise=alls=14:allf=t+u:all_seed=" + std::to_string(c + 1);
    }
    // At 30 frames per second, keyint and min-keyint of 30 with scene cuts off give one key frame
    // each second. Without B-frames, decoding order equals display order.
    command +=
        " -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset veryfast -profile:v high"
        " -pix_fmt yuv420p -b:v 8M -maxrate 8M -bufsize 8M -x264-params"
        " repeat-headers=1:annexb=1:keyint=30:min-keyint=30:scenecut=0:bframes=0 '" +
        source + "'";
    std::fprintf(stderr, "generating the 8 Mbit/s recording (minutes)\n");
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    std::fprintf(stderr, "  took %.0f s\n", SecondsSince(start));
    return PublishCameraFile(source, camera, marker);
}

bool WriteRepairedCopy(const std::string& source, const std::string& destination) {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    // Also catches a source that could not be opened, which yields no bytes.
    if (bytes.size() <= 12) {
        return false;
    }
    // The RIFF size leaves out the first 8 bytes and is stored low byte first: a file of 1000
    // bytes gives 992, written as E0 03 00 00.
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    const char header[12] = {'R',
                             'I',
                             'F',
                             'F',
                             static_cast<char>(riff),
                             static_cast<char>(riff >> 8),
                             static_cast<char>(riff >> 16),
                             static_cast<char>(riff >> 24),
                             'A',
                             'V',
                             'I',
                             ' '};
    std::copy(header, header + 12, bytes.begin());
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool MakeSoundInput(const std::string& busy, const std::string& camera) {
    const std::string marker = camera + ".done";
    if (std::filesystem::exists(marker)) {
        return true;
    }
    // ffmpeg needs a readable header, which the busy recording lacks, so it works from a repaired
    // temporary copy.
    const std::string repaired = camera + ".source.avi";
    const std::string muxed = camera + ".tmp.avi";
    if (!WriteRepairedCopy(busy, repaired)) {
        return false;
    }
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + repaired +
        "' -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 -map 0:v -map 1:a"
        " -c:v copy -c:a pcm_s16le -ac 1 -f avi '" +
        muxed + "'";
    std::fprintf(stderr, "generating: the 8 Mbit/s recording with sound\n");
    const bool made = std::system(command.c_str()) == 0;
    // Removed before the result is checked, so the large temporary copy goes away after a failure
    // too.
    std::filesystem::remove(repaired);
    if (!made) {
        return false;
    }
    return PublishCameraFile(muxed, camera, marker);
}

}  // namespace kestro::bench
