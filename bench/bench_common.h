// Shared helpers of the benchmarks: timing, medians, GOAL lines and cached inputs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestro::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values);

// Prints "GOAL <name> value=<V> target=<op><T> ours=<X> peer=<Y>" and returns whether
// the goal is met (op is "<=" or ">=").
bool PrintGoal(const std::string& name, double value, const std::string& op, double target,
               double ours, double peer);

// Folder of the running executable (build/bin).
std::string ExecutableDir();
// Cache folder for generated inputs: build/bench-inputs, created on demand.
std::string InputDir();
// Runs build/bin/cardgen with `arguments` unless `marker` exists; creates the marker after
// a successful run. False when generation failed.
bool GenerateOnce(const std::string& marker, const std::string& arguments);
// The decoding and playback benchmarks' recording: 60 s, four 1920x1080 30 fps H.264
// channels at 8 Mbit/s each (noisy test sources, so the encoder really spends the bit rate),
// written once by the ffmpeg CLI at `camera` with a camera header. False when that failed.
bool MakeBusyInput(const std::string& camera);
// The busy recording `busy` with a sound track (a 440 Hz tone, 16-bit mono 44,100 Hz, as
// the camera records it) muxed in beside its four unchanged video streams, first 12 bytes
// zeroed as in a camera file, written to `camera`. Made once.
bool MakeSoundInput(const std::string& busy, const std::string& camera);
// Writes a copy of `source` with its first 12 bytes repaired into a RIFF AVI header, for
// tools that read camera files without the viewer's repairing input.
bool WriteRepairedCopy(const std::string& source, const std::string& destination);

}  // namespace kestro::bench
