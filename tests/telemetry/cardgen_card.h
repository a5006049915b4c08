// A camera card written by cardgen for the telemetry tests, and the manifests that say
// what each recording holds.
#pragma once

#include <string>
#include <vector>

namespace kestro::test {

// One record of a recording, in file order (video and audio are left out).
struct ManifestRecord {
    enum class Kind { Text, Sensor6, Sensor3 } kind = Kind::Text;
    std::string text;       // Text: the record's bytes, unescaped (a sentence ends in CR LF)
    float values6[6] = {};  // Sensor6
    int counts[3] = {};     // Sensor3
};

struct Manifest {
    int fps = 0;
    int seconds = 0;
    std::vector<ManifestRecord> records;
};

// Reads `<folder>/.manifest/<name>.txt` for the recording at `path`. False on any problem.
bool ReadManifest(const std::string& path, Manifest& manifest);

// Recordings of a card written once per test program: three driving recordings of 4 s with
// 6-axis and 3-axis G-sensor records; the third starts without a fix ("V").
const std::vector<std::string>& CardRecordings();

// The folder of the viewer's programs (cardgen, kestro-dump).
std::string BinDir();

// Runs a shell command; its exit status.
int RunCommand(const std::string& command);

}  // namespace kestro::test
