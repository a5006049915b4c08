// Writes one recording the way the camera does, and its manifest.
#pragma once

#include <span>
#include <string>

#include "card_plan.h"
#include "motion.h"

namespace kestro::cardgen {

// `route` holds the card's whole route; the recording uses its ticks from plan.firstTick on.
// Returns an empty string on success, else a one-line reason.
std::string WriteRecording(const RecordingPlan& plan, const EncodeSettings& settings,
                           std::span<const MotionSample> route);

// True when a video sample starts with a start code and the NAL unit of the codec's first
// parameter set (H.264 SPS 0x67, HEVC VPS 0x40): the camera's key samples.
bool IsKeySample(std::span<const uint8_t> sample, Codec codec);

}  // namespace kestro::cardgen
