// Reads and classifies the next sample of an open recording.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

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

// One classified sample. `bytes` lies in the buffer handed to ReadSample and stays valid
// until the next read into it.
struct Sample {
    DemuxStatus status = DemuxStatus::Failed;
    SampleKind kind = SampleKind::None;
    // Video channel 0..3 (the stream index). Streams 4 and up, and samples of other kinds,
    // carry the channel of the reader's last video sample of streams 0..3 (0 before one).
    uint8_t channel = 0;
    // A video sample that starts with a parameter set (only when the reader has a parser
    // for its first video stream).
    bool key = false;
    std::span<const uint8_t> bytes;

    bool ok() const { return status == DemuxStatus::Ok; }
};

// What ReadSample copies into the caller's buffer.
enum class PayloadCopy : uint8_t {
    All = 0,
    // Video samples are classified as with All (kind, channel, key; dropped alike) but their
    // bytes are not copied: `bytes` is empty. For readers that only count the pictures.
    NoPictures = 1,
};

// Reads the next packet of `reader` and classifies it into `buffer`:
//  - a video sample that does not start with a zero byte is dropped (Ok, kind None);
//  - a sample larger than `buffer`, and a sensor record shorter than its layout, are
//    dropped the same way, so one bad sample never costs the rest of the recording;
//  - an unknown record tag is Failed; the end of the recording is EndOfFile.
// Allocates nothing of its own; one packet is read and copied per call.
Sample ReadSample(RecordingReader& reader, std::span<uint8_t> buffer,
                  PayloadCopy copy = PayloadCopy::All);

// Reads every sample of `reader` into `buffer` in file order and hands each one that came
// back Ok (kind None included) to `visit`, which may return false to stop early. Returns
// the status that ended the loop: EndOfFile, Failed, or Ok when `visit` stopped it.
template <class Visit>
DemuxStatus ForEachSample(RecordingReader& reader, std::span<uint8_t> buffer, Visit&& visit,
                          PayloadCopy copy = PayloadCopy::All) {
    for (;;) {
        const Sample sample = ReadSample(reader, buffer, copy);
        if (!sample.ok()) {
            return sample.status;
        }
        if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Sample&>>) {
            visit(sample);
        } else if (!visit(sample)) {
            return DemuxStatus::Ok;
        }
    }
}

}  // namespace kestro
