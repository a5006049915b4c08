/*
 * Produces the recordings the telemetry tests run on and parses the manifests that describe them.
 * CardRecordings runs the cardgen program through RunCommand into a temporary folder and lists the
 * files it wrote. ReadManifest then finds the text file belonging to one of those recordings and
 * turns its lines into records, with Unescape restoring the raw bytes of text records.
 */
#include "tests/telemetry/cardgen_card.h"

#include <sys/wait.h>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/avi_fixture.h"

namespace kestro::test {

namespace {

// Each escape is consumed together with its backslash, so `\x41` becomes the single byte `A`. A
// lone backslash at the very end is kept as it is.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'x':
                if (i + 2 < text.size()) {
                    int value = 0;
                    std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
                    out += static_cast<char>(value);
                    i += 2;
                }
                break;
            default:
                out += c;  // backslash, quote
                break;
        }
    }
    return out;
}

}  // namespace

std::string BinDir() {
    return KESTRO_BIN_DIR;
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // A shell that was ended by a signal or could not be started gives -1, which no exit status
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadManifest(const std::string& path, Manifest& manifest) {
    const std::filesystem::path recording(path);
    std::ifstream in(recording.parent_path() / ".manifest" /
                     (recording.filename().string() + ".txt"));
    if (!in) {
        return false;
    }
    // Reset only once the file is open, so a missing manifest leaves the caller's value untouched.
    manifest = {};
    std::string line;
    bool samples = false;
    while (std::getline(in, line)) {
        // Until the `samples` line, only the known header keys are read and other lines are
        // ignored.
        if (!samples) {
            if (line.rfind("fps ", 0) == 0) {
                manifest.fps = std::atoi(line.c_str() + 4);
            } else if (line.rfind("seconds ", 0) == 0) {
                manifest.seconds = std::atoi(line.c_str() + 8);
            } else if (line == "samples") {
                samples = true;
            }
            continue;
        }
        // Success needs the closing `end` line. A manifest cut short returns false, although the
        // records read so far stay in `manifest`.
        if (line == "end") {
            return true;
        }
        ManifestRecord record;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "text") {
            record.kind = ManifestRecord::Kind::Text;
            // Cut from the line rather than read from the stream, which would stop at the first
            // space in the text.
            record.text = Unescape(line.substr(5));
        } else if (kind == "sensor6") {
            record.kind = ManifestRecord::Kind::Sensor6;
            for (float& value : record.values6) {
                std::string number;
                fields >> number;
                std::from_chars(number.data(), number.data() + number.size(), value);
            }
        } else if (kind == "sensor") {
            record.kind = ManifestRecord::Kind::Sensor3;
            fields >> record.counts[0] >> record.counts[1] >> record.counts[2];
        } else {
            continue;
        }
        manifest.records.push_back(std::move(record));
    }
    return false;
}

const std::vector<std::string>& CardRecordings() {
    // Declared before `recordings` because its path is needed while the list is built. Being
    // static, the folder lasts until the program exits, so the returned paths stay usable across
    // tests.
    static TempDir folder;
    static const std::vector<std::string> recordings = [] {
        std::vector<std::string> paths;
        const std::string command = BinDir() + "/cardgen " + folder.path() +
                                    " --event 0 --drive 3 --park 0 --seconds 4 --channels 1"
                                    " --size 160x96 --gsensor both --jobs 1 > /dev/null";
        if (RunCommand(command) != 0) {
            // An empty list marks the failure, and it is kept: cardgen is not run again.
            return paths;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() + "/DRIVE")) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path().string());
            }
        }
        // Directory iteration has no fixed order; tests pick recordings by index.
        std::sort(paths.begin(), paths.end());
        return paths;
    }();
    return recordings;
}

}  // namespace kestro::test
