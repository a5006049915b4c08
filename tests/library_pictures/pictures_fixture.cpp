/*
 * Runs cardgen, ffprobe and ffmpeg through the shell and turns their output into recordings,
 * key-frame lists and pictures that tests compare against. Recordings and scratch folders share
 * one temporary folder. The ffmpeg helpers first pass a recording through RepairedCopy, then read
 * what RunCommand captured. Recordings and repaired copies are cached in maps, each under its own
 * mutex, which is held while the file is made so that two threads never write the same one.
 */
#include "tests/library_pictures/pictures_fixture.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "tests/support/avi_fixture.h"

namespace kestro::test {

namespace {

TempDir& ProgramFolder() {
    static TempDir folder;
    return folder;
}

// The header-repaired copy of a camera file, made once, for the ffmpeg CLI.
std::string RepairedCopy(const std::string& recording) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard guard(lock);
    if (const auto found = made.find(recording); found != made.end()) {
        return found->second;
    }
    const std::string copy = recording + ".repaired.avi";
    WriteRepairedCopy(recording, copy);
    return made.emplace(recording, copy).first->second;
}

}  // namespace

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Appends to the output without clearing it. Returns -1 when the pipe cannot be opened or the
// shell did not exit normally.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char buffer[65536];
    size_t got = 0;
    // Read to the end even when nobody wants the output, so the command can't block on a full
    // pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output) {
            output->append(buffer, got);
        }
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name alone is the cache key: a second call with other options gets the first file. The
// returned reference stays valid because map elements do not move.
const std::string& Recording(const std::string& name, const std::string& options) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard guard(lock);
    if (const auto found = made.find(name); found != made.end()) {
        return found->second;
    }
    const std::string folder = ProgramFolder().file("recordings");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    // The options are left unquoted so that the shell splits them into separate arguments.
    const std::string command = std::string(KESTRO_BIN_DIR) + "/cardgen --file " + Quoted(path) +
                                " " + options + " --seed 3 >/dev/null";
    if (RunCommand(command) != 0) {
        std::fprintf(stderr, "cardgen failed: %s\n", command.c_str());
        // The failure is cached too, so later calls get the empty path without running cardgen
        // again.
        return made.emplace(name, std::string()).first->second;
    }
    return made.emplace(name, path).first->second;
}

std::string ScratchFolder(const std::string& name) {
    const std::string folder = ProgramFolder().file("scratch/" + name);
    std::error_code ec;
    // Asking twice for the same name empties the folder the first caller got.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::vector<bool> KeyFramesOfChannel0(const std::string& recording) {
    std::string text;
    RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " +
                   Quoted(RepairedCopy(recording)),
               &text);
    std::vector<bool> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A blank line is no frame; counting it would shift every later index.
        if (!line.empty()) {
            keys.push_back(line[0] == '1');
        }
    }
    return keys;
}

QImage FfmpegPicture(const std::string& recording, int64_t frame) {
    // The size first, then the picture's bytes.
    std::string size;
    RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of "
        "csv=p=0:s=x " +
            Quoted(RepairedCopy(recording)),
        &size);
    int width = 0;
    int height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0) {
        return {};
    }
    // Rounds half the scaled height, then doubles it, to keep it even: 1920x1080 gives 45, so 90.
    const int outHeight =
        static_cast<int>(std::lround(160.0 * height / (2.0 * width))) * 2;  // scale=160:-2
    std::string bytes;
    // The backslash keeps the comma inside eq() from ending the select filter.
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -i " +
                   Quoted(RepairedCopy(recording)) + " -map 0:v:0 -vf " +
                   Quoted("select=eq(n\\," + std::to_string(frame) + "),scale=160:-2") +
                   " -vsync 0 -frames:v 1 -pix_fmt rgb24 -f rawvideo -",
               &bytes);
    // Raw video has no header, so the byte count is the check: 43200 for a height of 90. A frame
    // past the end gives none.
    const size_t expected = static_cast<size_t>(160) * 3 * outHeight;
    if (bytes.size() != expected) {
        return {};
    }
    QImage picture(160, outHeight, QImage::Format_RGB888);
    for (int y = 0; y < outHeight; ++y) {
        std::memcpy(picture.scanLine(y), bytes.data() + static_cast<size_t>(y) * 160 * 3, 160 * 3);
    }
    return picture;
}

double MeanAbsoluteDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        // The largest difference possible, so a missing picture fails any check for a small one.
        return 255;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uint8_t* p = left.constScanLine(y);
        const uint8_t* q = right.constScanLine(y);
        // Stops at the last pixel's bytes, since a row may end in padding.
        for (int x = 0; x < left.width() * 3; ++x) {
            sum += std::abs(int{p[x]} - int{q[x]});
        }
    }
    return sum / (static_cast<double>(left.width()) * left.height() * 3);
}

}  // namespace kestro::test
