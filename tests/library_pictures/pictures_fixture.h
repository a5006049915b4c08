// Shared helpers of the picture tests: recordings written once per test program by cardgen,
// and the ffmpeg CLI as the oracle of a picture (run on a header-repaired copy of the camera
// file, channel 0 being its first video stream).
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace kestro::test {

// A recording written by `cardgen --file <folder>/<name> <options> --seed 3`, made once per
// program (the folder is removed at exit). Empty when cardgen failed.
const std::string& Recording(const std::string& name, const std::string& options);
// A fresh folder for one test's pictures, inside the program's folder.
std::string ScratchFolder(const std::string& name);

// Runs a shell command; its standard output in `output` (when given). The exit status.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string Quoted(const std::string& text);

// Whether each channel-0 picture of `recording` is a key frame, as the ffmpeg CLI's decoder
// flags it (frame n of the list is the n-th picture of channel 0).
std::vector<bool> KeyFramesOfChannel0(const std::string& recording);
// Channel-0 picture `frame` of `recording` as the ffmpeg CLI decodes and scales it with
// `scale=160:-2` (bicubic) to RGB; null when it gives none.
QImage FfmpegPicture(const std::string& recording, int64_t frame);

// Mean absolute difference of the RGB channels of two pictures of the same size (255 when the
// sizes differ or one is null).
double MeanAbsoluteDifference(const QImage& a, const QImage& b);

}  // namespace kestro::test
