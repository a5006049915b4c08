// Shared helpers of the export tests: recordings written once per test program by cardgen,
// the ffmpeg CLI as the oracle (run on header-repaired copies of camera files), folder
// listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestro::test {

// Recordings made once per program (in a folder removed at exit).
enum class Fixture {
    H264Four,    // 20261130_120048_E.CDR: H.264, 4 channels 320x180, 30 fps, 5 s, 44.1 kHz
    HevcTwo,     // 20261130_130000_I.CDR: H.265, 2 channels 320x180, 30 fps, 4 s
    Truncated,   // H.264, 2 channels, 3 s, cut in the middle (cardgen --damage truncated)
    Empty,       // zero bytes (--damage empty)
    Corrupt,     // H.264, 2 channels, 3 s, one channel-0 sample of noise (--damage corrupt)
    Unfinished,  // H.264, 2 channels, 3 s, frame counts never written (--damage placeholder)
};
const std::string& FixturePath(Fixture fixture);

// Runs a shell command; its standard output in `output` (when given). The exit status.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Quotes for the shell.
std::string Quoted(const std::string& text);

// The MD5 column of ffmpeg's framemd5 output for `input` with `options` (e.g. "-map 0:v:1").
std::vector<std::string> FrameHashes(const std::string& input, const std::string& options);

// Decoded YUV 4:2:0 pictures of `input` (ffmpeg with `options` before the output), each
// width x height.
std::vector<std::vector<uint8_t>> DecodePictures(const std::string& input,
                                                 const std::string& options, int width, int height);

// ffprobe's value of `entry` (e.g. "nb_frames") for stream `stream` ("v:0", "a:0").
std::string ProbeValue(const std::string& file, const std::string& stream,
                       const std::string& entry);

// Names in a folder (no "." and "..").
std::vector<std::string> FolderNames(const std::string& folder);

// PSNR in dB of the luma of rectangle (x, y, w, h) of picture `a` (width aw) against the
// whole of picture `b` (w x h); 99 for identical.
double LumaPsnr(const std::vector<uint8_t>& a, int aw, int x, int y, int w, int h,
                const std::vector<uint8_t>& b);

}  // namespace kestro::test
