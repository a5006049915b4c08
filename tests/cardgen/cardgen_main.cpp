// cardgen: writes camera cards (or single recordings) for the viewer's tests and demo.
// See UsageText() in options.cpp for the command line, recording_writer.cpp for the layout
// of a recording and test_pattern.h for its pictures.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "card_plan.h"
#include "motion.h"
#include "options.h"
#include "recording_writer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kestro::cardgen;

int Fail(const std::string& message) {
    std::fprintf(stderr, "cardgen: %s\n", message.c_str());
    return 1;
}

// Closing before the test matters: buffered text may reach the disk only then, and a failed flush
// would otherwise go unnoticed. Binary mode keeps the line ends as '\n' on every platform.
bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// Camera settings as key=value lines; settings that differ between recordings are left out.
std::string MenuConfig(const CardPlan& plan, const EncodeSettings& s) {
    std::string text = "# KESTRO-CAM settings\n";
    // Gives the one value that all recordings share, or -1 when they differ or when there are no
    // recordings.
    const auto same = [&](auto field) {
        std::set<int> values;
        for (const RecordingPlan& r : plan.recordings) {
            values.insert(field(r));
        }
        return values.size() == 1 ? *values.begin() : -1;
    };
    if (int n = same([](const RecordingPlan& r) { return r.channels; }); n > 0) {
        text += "channels=" + std::to_string(n) + '\n';
    }
    // Codec::H264 has the value 0, so this test is >= 0 where the channel and length tests use >
    // 0.
    if (int c = same([](const RecordingPlan& r) { return static_cast<int>(r.codec); }); c >= 0) {
        text +=
            std::string("codec=") + (c == static_cast<int>(Codec::Hevc) ? "hevc" : "h264") + '\n';
    }
    if (int n = same([](const RecordingPlan& r) { return r.seconds; }); n > 0) {
        text += "record_seconds=" + std::to_string(n) + '\n';
    }
    text += "resolution=" + std::to_string(s.width) + 'x' + std::to_string(s.height) + '\n';
    text += "frame_rate=" + std::to_string(s.fps) + '\n';
    text += "audio_rate=" + std::to_string(s.audioRate) + '\n';
    text += std::string("gsensor=") +
            (s.gsensor == GSensor::SixAxis     ? "6"
             : s.gsensor == GSensor::ThreeAxis ? "3"
                                               : "both") +
            '\n';
    return text;
}

// Returns an empty string on success, else a one-line reason. Folders come first because the text
// files below are opened inside them; a folder that already exists is no error.
std::string PrepareFolders(const Options& options, const CardPlan& plan) {
    std::error_code ec;
    std::vector<std::filesystem::path> dirs = plan.folders;
    for (const RecordingPlan& r : plan.recordings) {
        dirs.push_back(r.manifestPath.parent_path());
    }
    for (const auto& dir : dirs) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            return "cannot create " + dir.string() + ": " + ec.message();
        }
    }
    // In --file mode there is no card around the recording, so only its folders are made.
    if (options.outDir.empty()) {
        return {};
    }
    if (!WriteTextFile(options.outDir / "INFO" / "camera.txt",
                       "model=KESTRO-CAM\nfirmware=1.0.3\n")) {
        return "cannot write " + (options.outDir / "INFO" / "camera.txt").string();
    }
    if (options.menuCfg &&
        !WriteTextFile(options.outDir / "menu.cfg", MenuConfig(plan, options.encode))) {
        return "cannot write " + (options.outDir / "menu.cfg").string();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Failures come back as one line each; the libraries' own messages would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
    Options options;
    std::string error;
    switch (ParseOptions(std::span<const char* const>(argv + 1, argc - 1), options, error)) {
        case ParseOutcome::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseOutcome::Error:
            return Fail(error + " (see --help)");
        case ParseOutcome::Run:
            break;
    }

    const CardPlan plan = PlanCard(options);
    if (std::string err = PrepareFolders(options, plan); !err.empty()) {
        return Fail(err);
    }
    // Simulated once for the whole card, before any thread starts; the workers share it read-only.
    const std::vector<MotionSample> route = SimulateRoute(plan.route, options.encode.seed);

    // Recordings are independent, so they are written in parallel; each one's bytes depend
    // only on the plan and the seed.
    const size_t count = plan.recordings.size();
    // One slot per recording, sized up front. A worker writes only the slot of the recording it
    // has claimed, so no lock is needed.
    std::vector<std::string> errors(count);
    std::atomic<size_t> next{0};
    // Longest first, so no long recording is left for the end.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
    }
    // A rough weight for sorting, with HEVC counted as eight times the work: 2 channels of 5
    // seconds cost 10 in H.264 and 80 in HEVC.
    const auto cost = [&](size_t i) {
        const RecordingPlan& r = plan.recordings[i];
        return r.channels * r.seconds * (r.codec == Codec::Hevc ? 8 : 1);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cost(a) > cost(b); });
    const auto work = [&] {
        // The atomic increment hands each position to exactly one worker. A worker stops at the
        // first position past the end, so next finishes above count.
        for (size_t k = next++; k < count; k = next++) {
            const size_t i = order[k];
            errors[i] = WriteRecording(plan.recordings[i], options.encode, route);
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; at least one job must
    // remain.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t jobs =
        std::min<size_t>(count, options.jobs > 0 ? static_cast<size_t>(options.jobs) : processors);
    {
        // The main thread is the first worker, so the loop starts at 1. The jthreads join when
        // this block ends, which has to happen before errors is read. An empty plan gives 0 jobs,
        // and work() then returns at once.
        std::vector<std::jthread> workers;
        for (size_t j = 1; j < jobs; ++j) {
            workers.emplace_back(work);
        }
        work();
    }
    // A failed recording does not stop the others. The error reported is the first in plan order,
    // whichever thread failed first.
    for (const std::string& err : errors) {
        if (!err.empty()) {
            return Fail(err);
        }
    }
    return 0;
}
