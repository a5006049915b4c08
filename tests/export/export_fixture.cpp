/*
 * Makes test recordings by running cardgen and examines export results by running ffmpeg and
 * ffprobe, all as shell commands through one popen helper. Paths and input names go through
 * Quoted, while option strings stay unquoted so the shell splits them into separate arguments.
 * Recordings are made on first request and their paths kept in a map guarded by a mutex. The
 * listing and PSNR helpers at the end start no process.
 */
#include "tests/export/export_fixture.h"

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "tests/support/avi_fixture.h"

namespace kestro::test {

namespace {

TempDir& FixtureDir() {
    static TempDir dir;
    return dir;
}

}  // namespace

// Closes the quotes around an inner apostrophe, since single quotes admit no escape: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Appends to `output` without clearing it first. Standard error is not captured unless the command
// itself redirects it. The result is -1 when no pipe could be opened or the shell did not exit
// normally.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char buffer[65536];
    size_t got = 0;
    // Read to the end even when no output is wanted, so that the command cannot block on a full
    // pipe or be cut short when it closes.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output) {
            output->append(buffer, got);
        }
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock is held while cardgen runs, so a second caller waits instead of making the same
// recording twice. The returned reference stays valid because map insertions don't move existing
// elements and none is erased.
const std::string& FixturePath(Fixture fixture) {
    static std::mutex lock;
    static std::map<Fixture, std::string> made;
    std::lock_guard guard(lock);
    if (const auto found = made.find(fixture); found != made.end()) {
        return found->second;
    }
    struct Recipe {
        const char* folder;
        const char* name;
        const char* options;
    };
    Recipe recipe{};
    switch (fixture) {
        case Fixture::H264Four:
            recipe = {"h264", "20261130_120048_E.CDR", "--channels 4 --seconds 5"};
            break;
        case Fixture::HevcTwo:
            recipe = {"hevc", "20261130_130000_I.CDR", "--codec hevc --channels 2 --seconds 4"};
            break;
        case Fixture::Truncated:
            recipe = {"truncated", "20261130_140000_I.CDR",
                      "--channels 2 --seconds 3 --damage truncated"};
            break;
        case Fixture::Empty:
            recipe = {"empty", "20261130_150000_I.CDR", "--channels 2 --seconds 3 --damage empty"};
            break;
        case Fixture::Unfinished:
            recipe = {"unfinished", "20261130_170000_I.CDR",
                      "--channels 2 --seconds 3 --damage placeholder"};
            break;
        case Fixture::Corrupt:
            recipe = {"corrupt", "20261130_160000_I.CDR",
                      "--channels 2 --seconds 3 --damage corrupt"};
            break;
    }
    const std::string path = FixtureDir().file(recipe.folder) + "/" + recipe.name;
    const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen --file " + Quoted(path) +
                                " " + recipe.options + " --seed 3 >/dev/null";
    // A failure is only printed; the path is remembered all the same, so later calls return it
    // without running cardgen again.
    if (RunCommand(command) != 0) {
        std::fprintf(stderr, "cardgen failed: %s\n", command.c_str());
    }
    return made.emplace(fixture, path).first->second;
}

std::vector<std::string> FrameHashes(const std::string& input, const std::string& options) {
    std::string text;
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -i " + Quoted(input) + " " + options +
                   " -f framemd5 -",
               &text);
    std::vector<std::string> hashes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Lines starting with # are framemd5's header, not frames.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The hash is the last comma-separated field: "0, 0, 0, 1, 86400, 9f3c" gives "9f3c" once
        // the leading space is erased.
        const size_t comma = line.rfind(',');
        std::string hash = line.substr(comma + 1);
        hash.erase(0, hash.find_first_not_of(' '));
        hashes.push_back(hash);
    }
    return hashes;
}

std::vector<std::vector<uint8_t>> DecodePictures(const std::string& input,
                                                 const std::string& options, int width,
                                                 int height) {
    std::string bytes;
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -i " + Quoted(input) + " " + options +
                   " -pix_fmt yuv420p -f rawvideo -",
               &bytes);
    // A full luma plane plus two quarter-size chroma planes: 320x180 gives 57600 * 3 / 2 = 86400
    // bytes. Width and height must be positive, even and those of ffmpeg's output, or the cuts
    // miss the picture borders.
    const size_t size = static_cast<size_t>(width) * height * 3 / 2;
    std::vector<std::vector<uint8_t>> pictures;
    // An incomplete picture at the end is dropped.
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        pictures.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                              bytes.begin() + static_cast<ptrdiff_t>(at + size));
    }
    return pictures;
}

// Counting frames makes ffprobe read the whole stream, which is what fills nb_read_frames. The
// output format leaves the bare value, without section wrappers or key.
std::string ProbeValue(const std::string& file, const std::string& stream,
                       const std::string& entry) {
    std::string text;
    RunCommand("ffprobe -v error -count_frames -select_streams " + stream +
                   " -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + Quoted(file),
               &text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Hidden names are listed too, so leftover temporaries show up. A folder that can't be opened
// gives the same empty list as an empty one.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Nothing is bounds-checked: the rectangle must lie inside `a`, and w and h must be positive.
double LumaPsnr(const std::vector<uint8_t>& a, int aw, int x, int y, int w, int h,
                const std::vector<uint8_t>& b) {
    double sum = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // Luma comes first in a 4:2:0 picture, so whole decoded pictures can be passed. With
            // aw 640, x 320 and y 0, row 1 and col 2 read a[962].
            const double d = static_cast<double>(a[static_cast<size_t>(y + row) * aw + x + col]) -
                             b[static_cast<size_t>(row) * w + col];
            sum += d * d;
        }
    }
    const double mse = sum / (static_cast<double>(w) * h);
    // Identical areas would divide by zero, hence the fixed 99; a mean squared error of 1 gives
    // about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace kestro::test
