/*
 * Turns cardgen's command line into an Options record and supplies the help text. One pass over
 * the arguments matches each option, takes its value from "--opt=value" or the following argument,
 * and checks it against a range or a list of words. Lambdas inside the loop share the current
 * option, its value and the argument index, so the branches differ in little but the field they
 * fill. Checks that span several options, and defaults that hang on others, come after the loop,
 * so the order of options doesn't matter to them. The first error ends the parse with a one-line
 * reason.
 */
#include "options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "test_pattern.h"

namespace kestro::cardgen {

namespace {

// Upper limits for --size and --front-size, both inclusive; the lower limits are the test
// pattern's own constants.
constexpr int kMaxWidth = 4096;
constexpr int kMaxHeight = 2304;

// Succeeds when the whole text is one number within lo..hi, both ends included. std::from_chars
// skips no leading blanks and takes no plus sign, and the check of `end` refuses leftovers: "12a"
// stops at the 'a' and gives nullopt. Empty text and numbers too big for T fail through `ec`.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, T lo, T hi) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

// Reads sizes such as "640x360". The first 'x' splits the text, so in "640x360x2" the height part
// is "360x2" and fails as a number. Both sides must be even because the pictures store colour at
// half width and half height. width and height are written on success and keep their values
// otherwise.
bool ParseSize(std::string_view text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    const auto w = ParseNumber<int>(text.substr(0, x), kMinPatternWidth, kMaxWidth);
    const auto h = ParseNumber<int>(text.substr(x + 1), kMinPatternHeight, kMaxHeight);
    if (!w || !h || *w % 2 != 0 || *h % 2 != 0) {
        return false;
    }
    width = *w;
    height = *h;
    return true;
}

}  // namespace

// The raw string ends at the first closing parenthesis followed by a double quote, so that pair
// can't appear in the text. Ranges and choices listed here are checked separately in ParseOptions;
// a change to one needs the same change in the other.
const char* UsageText() {
    return R"(usage: cardgen OUT_DIR [options]      write a camera card into OUT_DIR
       cardgen --file PATH [options]   write one recording at PATH

Card:
  --event N --drive N --park N   recordings per folder (default 2 2 1)
  --normal                       name the driving folder NORMAL instead of DRIVE
  --menu-cfg                     write menu.cfg (audio then defaults to 8000 Hz)
  --start YYYYMMDD_HHMMSS        time of the first recording (default 20261130_120000)
  --ext AVI                      name recordings .AVI instead of .CDR / .PDR
  --demo                         the viewer's demo card: 12 recordings of 15-20 s, 640x360,
                                 2-4 channels, H.264 and H.265, road pictures (other options
                                 still apply)
  --trips N                      the driving and event recordings as N drives of nearly
                                 equal size, ten minutes apart (default 1: one drive)
  --bad-files                    four more driving recordings after the others, damaged:
                                 empty, truncated, placeholder, corrupt (see --damage)
Recording:
  --channels 1..4                video channels (default 2)
  --codec h264|hevc              (default h264)
  --fps 30|25                    (default 30)
  --seconds S                    length of each recording (default 5)
  --size WxH                     even sizes, at least 80x32 (default 320x180)
  --front-size WxH               channel 0 (the front camera) at this size instead; its bit
                                 rate follows its area (--bitrate x area / --size's area)
  --noise N                      sensor noise of -N..N levels on every picture, new each
                                 frame (0..64, default 0: clean test patterns)
  --rate HZ                      audio sample rate, a multiple of 10 from 4000 to 96000
                                 (default 44100)
  --sound-seconds S              length of the sound, other than the pictures' (0: no sound
                                 stream)
  --declared-rate HZ             the rate the sound's header states instead of --rate (the
                                 sound then plays faster or slower than it was recorded)
  --gsensor 6|3|both             G-sensor records: 'N' 6-axis, 'M' 3-axis (default 6)
  --pictures pattern|road        test patterns, or a drive along the route as the camera
                                 sees it (default pattern; road with --demo)
  --header zero|random           what replaces the first 12 bytes (default zero)
  --damage KIND                  damage every recording: empty (0 bytes), truncated (cut
                                 mid-sample, no index), placeholder (unfinished header:
                                 counts 0x40000000, no list size, no index), corrupt (one
                                 channel-0 sample of noise after its first NAL header byte)
  --bitrate KBPS                 0 = encoder's constant quality (default 0)
  --preset NAME                  x264/x265 preset (default ultrafast)
  --profile NAME                 encoder profile (default: the encoder's)
Run:
  --seed N                       same seed and options give identical output (default 1)
  --jobs N                       recordings written in parallel (default: processors)
  --help
A manifest of each recording goes to <folder>/.manifest/<file name>.txt.
)";
}

// Expects `out` to hold the defaults: fields whose option is absent mostly stay as they are, and a
// filePath already set would count as given. After an Error, `out` may be partly filled.
ParseOutcome ParseOptions(std::span<const char* const> args, Options& out, std::string& error) {
    // These flags record that an option was present, not what it said, so a --size that repeats
    // the default can still be told from no --size at all.
    bool sizeGiven = false;
    bool picturesGiven = false;
    bool outDirGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view value;
        bool inlineValue = false;
        // "--size=640x360" becomes arg "--size" and value "640x360". The split is at the first
        // '=', so a value may hold more of them, and an argument without the leading dashes, such
        // as a folder named a=b, stays whole.
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        // Takes the option's value from "--opt=value" or the next argument.
        const auto next = [&]() -> bool {
            if (inlineValue) {
                return true;
            }
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Advancing i here makes the loop skip the value. The next argument is taken whatever
            // it looks like, so "--file --demo" means a file named --demo.
            value = args[++i];
            return true;
        };
        // Fills `error` and returns the outcome, so a branch can leave with `return bad()`; count
        // and choice call it for the message alone and report the failure in their own result.
        const auto bad = [&]() {
            error = "bad value for " + std::string(arg) + ": '" + std::string(value) + "'";
            return ParseOutcome::Error;
        };
        // An inline value is refused, so "--demo=0" is an error and doesn't switch the option on.
        const auto flag = [&](bool& target) {
            if (inlineValue) {
                error = std::string(arg) + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        // Stores the value once it has parsed and lies in lo..hi; on failure the target keeps what
        // it had and `error` is set.
        const auto count = [&](int& target, int lo, int hi) {
            if (!next()) {
                return false;
            }
            const auto n = ParseNumber<int>(value, lo, hi);
            if (!n) {
                bad();
                return false;
            }
            target = *n;
            return true;
        };
        // Gives the position of the value in `names`, or a negative number when it is missing (-2)
        // or not in the list (-1), with `error` set in both cases. Callers turn the position into
        // an enum or number, so the order of the words matters.
        const auto choice = [&](std::initializer_list<std::string_view> names) -> int {
            if (!next()) {
                return -2;
            }
            int k = 0;
            for (std::string_view n : names) {
                if (value == n) {
                    return k;
                }
                ++k;
            }
            bad();
            return -1;
        };

        // False means a helper has already set `error`; the test after the chain then ends the
        // parse. A branch may therefore go on to store a fallback after a failure.
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            // Leaves at once, so arguments after --help aren't looked at, while a mistake before
            // it has already ended the parse.
            return ParseOutcome::Help;
        } else if (arg == "--file") {
            ok = next();
            if (ok && value.empty()) {
                return bad();
            }
            out.filePath = std::string(value);
        } else if (arg == "--event") {
            ok = count(out.event, 0, 10000);
        } else if (arg == "--drive") {
            ok = count(out.drive, 0, 10000);
        } else if (arg == "--park") {
            ok = count(out.park, 0, 10000);
        } else if (arg == "--trips") {
            ok = count(out.trips, 1, 10000);
        } else if (arg == "--channels") {
            ok = count(out.channels, 1, 4);
        } else if (arg == "--seconds") {
            ok = count(out.seconds, 1, 3600);
        } else if (arg == "--bitrate") {
            ok = count(out.encode.bitrateKbps, 0, 1000000);
        } else if (arg == "--jobs") {
            ok = count(out.jobs, 1, 256);
        } else if (arg == "--fps") {
            const int k = choice({"30", "25"});
            ok = k >= 0;
            out.encode.fps = k == 1 ? 25 : 30;
        } else if (arg == "--rate") {
            // Whole 100 ms packets of samples.
            ok = count(out.encode.audioRate, 4000, 96000);
            // The writer cuts the sound into ten packets a second, so 44100 gives 4410 samples
            // each, while 22055 would leave half a sample over and is refused.
            if (ok && out.encode.audioRate % 10 != 0) {
                bad();
                ok = false;
            }
            out.rateGiven = true;
        } else if (arg == "--sound-seconds") {
            // 0 leaves the sound out. A negative length, which the writer reads as "as long as the
            // pictures", can't be given here.
            ok = count(out.encode.soundSeconds, 0, 3600);
        } else if (arg == "--declared-rate") {
            ok = count(out.encode.declaredRate, 1000, 192000);
        } else if (arg == "--codec") {
            const int k = choice({"h264", "hevc"});
            ok = k >= 0;
            out.codec = k == 1 ? Codec::Hevc : Codec::H264;
        } else if (arg == "--header") {
            const int k = choice({"zero", "random"});
            ok = k >= 0;
            out.encode.header = k == 1 ? HeaderFill::Random : HeaderFill::Zero;
        } else if (arg == "--gsensor") {
            const int k = choice({"6", "3", "both"});
            ok = k >= 0;
            out.encode.gsensor = k == 1   ? GSensor::ThreeAxis
                                 : k == 2 ? GSensor::Both
                                          : GSensor::SixAxis;
        } else if (arg == "--pictures") {
            const int k = choice({"pattern", "road"});
            ok = k >= 0;
            out.encode.pictures = k == 1 ? Pictures::Road : Pictures::TestPattern;
            picturesGiven = true;
        } else if (arg == "--ext") {
            ok = next();
            if (ok && value != "AVI" && value != "avi") {
                return bad();
            }
            out.aviExtension = true;
        } else if (arg == "--size") {
            ok = next();
            if (ok && !ParseSize(value, out.encode.width, out.encode.height)) {
                return bad();
            }
            sizeGiven = true;
        } else if (arg == "--front-size") {
            ok = next();
            // Doesn't count as --size, so --demo still sets the common size to 640x360 beside it.
            if (ok && !ParseSize(value, out.encode.frontWidth, out.encode.frontHeight)) {
                return bad();
            }
        } else if (arg == "--noise") {
            ok = count(out.encode.noise, 0, 64);
        } else if (arg == "--seed") {
            ok = next();
            // The type is unsigned, so a minus sign fails to parse, and the range spans all 64
            // bits. If the value is missing, next() has already set `error`, and the 0 stored
            // below goes with a failed parse.
            const auto n = ParseNumber<uint64_t>(value, 0, UINT64_MAX);
            if (ok && !n) {
                return bad();
            }
            out.encode.seed = n.value_or(0);
        } else if (arg == "--start") {
            ok = next();
            const auto t = ParseCardTime(value);
            if (ok && !t) {
                return bad();
            }
            out.start = t.value_or(CardTime{});
            out.startGiven = true;
        } else if (arg == "--preset" || arg == "--profile") {
            // Both options share this branch and differ in the field they fill. A name is checked
            // here for being non-empty; one the encoder doesn't accept comes to light when
            // OpenEncoder opens it.
            ok = next();
            if (ok && value.empty()) {
                return bad();
            }
            (arg == "--preset" ? out.encode.preset : out.encode.profile) = std::string(value);
        } else if (arg == "--normal") {
            ok = flag(out.normalFolder);
        } else if (arg == "--menu-cfg") {
            ok = flag(out.menuCfg);
        } else if (arg == "--demo") {
            ok = flag(out.demo);
        } else if (arg == "--bad-files") {
            ok = flag(out.badFiles);
        } else if (arg == "--damage") {
            ok = next();
            const std::optional<Damage> damage = ParseDamage(value);
            if (ok && !damage) {
                return bad();
            }
            out.damage = damage.value_or(Damage::None);
        } else if (arg.starts_with("-") && arg != "-") {
            // Known options were matched above, so what still starts with a dash is unknown. A
            // lone "-" passes on and is taken as OUT_DIR.
            error = "unknown option " + std::string(arg);
            return ParseOutcome::Error;
        } else if (outDirGiven) {
            error = "more than one OUT_DIR: " + std::string(arg);
            return ParseOutcome::Error;
        } else {
            out.outDir = std::string(arg);
            outDirGiven = true;
        }
        if (!ok) {
            return ParseOutcome::Error;
        }
    }

    // Exactly one of the two must be given. The sides are equal when both are present (true ==
    // true) or neither is (false == false), and outDirGiven picks the message.
    if (outDirGiven == !out.filePath.empty()) {
        error = outDirGiven ? "give OUT_DIR or --file PATH, not both" : "missing OUT_DIR";
        return ParseOutcome::Error;
    }
    if (out.demo && !outDirGiven) {
        error = "--demo makes a card: give OUT_DIR instead of --file";
        return ParseOutcome::Error;
    }
    // --trips 1 is let through with --file because one drive is what a run without the option
    // gives.
    if (out.trips > 1 && !outDirGiven) {
        error = "--trips belongs to a card: give OUT_DIR instead of --file";
        return ParseOutcome::Error;
    }
    if (out.badFiles && !outDirGiven) {
        error = "--bad-files belongs to a card: give OUT_DIR instead of --file";
        return ParseOutcome::Error;
    }
    if (out.menuCfg && !outDirGiven) {
        error = "--menu-cfg belongs to a card: give OUT_DIR instead of --file";
        return ParseOutcome::Error;
    }
    // Decided after the loop, so --rate wins on either side of --menu-cfg, even when it repeats
    // the default.
    if (out.menuCfg && !out.rateGiven) {
        out.encode.audioRate = 8000;
    }
    // Demo values fill in what was not given: --demo --size 320x180 keeps 320x180, and --demo
    // --pictures pattern keeps the patterns.
    if (out.demo && !sizeGiven) {
        out.encode.width = 640;
        out.encode.height = 360;
    }
    if (out.demo && !picturesGiven) {
        out.encode.pictures = Pictures::Road;
    }
    return ParseOutcome::Run;
}

}  // namespace kestro::cardgen
