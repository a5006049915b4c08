// Reads and classifies the next sample of an open recording.
#pragma once

#include <cstdint>
#include <span>

#include "media/recording_reader.h"

namespace kestro {

enum class SampleKind : uint8_t {
    None = 0,    // nothing delivered (a dropped sample)
    Audio = 1,   // PCM payload as stored
    Video = 2,   // Annex-B access unit with channel and key mark
    Sensor = 3,  // one G-sensor reading (SensorSample layout, told apart by size)
    Text = 4,    // an NMEA sentence or a 'V' text record
};

enum class DemuxStatus : int32_t {
    Ok = 0,  // a sample was classified; its kind may be None
    EndOfFile = 2,
    Failed = 3,
};

// Buffer size the player hands to ReadSample.
constexpr size_t kSampleBufferBytes = 4 * 1024 * 1024;

// Sizes of the two G-sensor shapes written into the sample buffer.
constexpr uint32_t kSensor3Bytes = 12;  // three int32: x, y, z
constexpr uint32_t kSensor6Bytes = 24;  // six float, in record order

// A decoded G-sensor reading, read back from the sample buffer.
struct SensorSample {
    bool sixAxis = false;
    int32_t axes3[3] = {};
    float axes6[6] = {};
};

// Reads a Sensor sample of `size` bytes back from the buffer. False for another size.
bool DecodeSensorSample(std::span<const uint8_t> sample, SensorSample& out);

// True when an Annex-B payload starts with 00 00 01 X or 00 00 00 01 X, X being 0x40 (an
// H.265 video parameter set) for HEVC and 0x67 (an H.264 sequence parameter set with
// reference priority 3) for any other codec.
bool StartsWithParameterSet(std::span<const uint8_t> payload, AVCodecID codec);

// Reads the next packet of `reader` and classifies it into `buffer`.
//  - channel is written only for video samples of streams 0..3;
//  - key is 1 for a video sample that starts with a parameter set (only when the reader
//    has a parser for its first video stream);
//  - a video sample that does not start with a zero byte is dropped (Ok, kind None);
//  - a sample larger than `buffer`, and a sensor record shorter than its layout, are
//    dropped the same way, so one bad sample never costs the rest of the recording;
//  - an unknown record tag is Failed.
// Allocates nothing of its own; one packet is read and copied per call.
DemuxStatus ReadSample(RecordingReader& reader, uint8_t& channel, SampleKind& kind, uint8_t& key,
                       uint32_t& size, std::span<uint8_t> buffer);

}  // namespace kestro
