// What cardgen writes: the command line's settings, and the recordings they make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "card_time.h"
#include "damage.h"
#include "motion.h"

namespace kestro::cardgen {

enum class Codec { H264, Hevc };
enum class HeaderFill { Zero, Random };
enum class GSensor { SixAxis, ThreeAxis, Both };
// The recordings' pictures: the tests' patterns (test_pattern.h) or a drive (road_scene.h).
enum class Pictures { TestPattern, Road };

// Settings shared by all recordings of one run.
struct EncodeSettings {
    int fps = 30;
    int width = 320;
    int height = 180;
    int audioRate = 44100;
    // The sound's own length (-1: as the pictures'; 0: no sound stream at all), and the rate
    // its header declares (0: audioRate), for recordings whose sound does not match them.
    int soundSeconds = -1;
    int declaredRate = 0;
    GSensor gsensor = GSensor::SixAxis;
    HeaderFill header = HeaderFill::Zero;
    uint64_t seed = 1;
    int bitrateKbps = 0;  // 0: the encoder's default constant quality
    // Channel 0 (the front camera) at its own size when set (0: --size); its bit rate is
    // bitrateKbps scaled by its area against --size.
    int frontWidth = 0;
    int frontHeight = 0;
    // Seeded sensor noise added to every picture, -noise..+noise levels (0: clean pictures).
    int noise = 0;
    std::string preset = "ultrafast";
    std::string profile;  // empty: the encoder's default
    Pictures pictures = Pictures::TestPattern;
};

// The parsed command line.
struct Options {
    std::filesystem::path outDir;    // card mode
    std::filesystem::path filePath;  // --file mode
    int event = 2;
    int drive = 2;
    int park = 1;
    int channels = 2;
    Codec codec = Codec::H264;
    int seconds = 5;
    CardTime start;
    bool startGiven = false;
    bool normalFolder = false;
    bool menuCfg = false;
    bool rateGiven = false;
    bool aviExtension = false;
    bool demo = false;
    int trips = 1;          // card mode: the driving and event recordings as this many drives
    bool badFiles = false;  // card mode: four damaged driving recordings at the end
    Damage damage = Damage::None;  // applied to every recording of the run
    int jobs = 0;                  // 0: one per processor
    EncodeSettings encode;
};

struct RecordingPlan {
    std::filesystem::path path;
    std::filesystem::path manifestPath;
    int cardIndex = 0;  // position on the card's timeline
    char type = 'I';    // E, I, P or T
    CardTime start;
    int seconds = 5;
    int channels = 2;
    Codec codec = Codec::H264;
    int64_t firstTick = 0;  // the recording's first sample of the card's route
    bool navigationTalker = false;
    int noFixSeconds = 0;  // leading seconds without a GPS fix
    Damage damage = Damage::None;
};

struct CardPlan {
    std::vector<RecordingPlan> recordings;  // in time order
    std::vector<MotionSegment> route;       // one segment per recording, same order
    std::vector<std::filesystem::path> folders;
};

// Card mode (outDir set) or --file mode.
CardPlan PlanCard(const Options& options);

// "<dir>/.manifest/<name>.txt" beside a recording.
std::filesystem::path ManifestPathFor(const std::filesystem::path& recording);

// Name of a recording at `start` of the given type.
std::string RecordingName(const CardTime& start, char type, bool aviExtension);

}  // namespace kestro::cardgen
