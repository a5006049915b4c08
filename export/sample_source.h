// The one place where the export reads a recording: samples in file order, classified, with
// the facts about the streams the export needs (channels, codec, rate, picture sizes, sound
// rate). Everything else in export/ sees only SourceSample.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/recording_reader.h"

namespace kestro {

struct SourceSample {
    SampleKind kind = SampleKind::None;
    int channel = 0;                 // video: 0..3
    bool key = false;                // video: starts with a parameter set
    std::span<const uint8_t> bytes;  // valid until the next Next()
    SensorSample sensor;             // kind Sensor
};

enum class SourceRead { Sample, End, Failed };

class SampleSource {
  public:
    SampleSource();
    // False when the file cannot be opened as a recording.
    bool Open(const std::string& path);
    // The next sample in file order (kind None samples are skipped). After End or Failed
    // the source stays there.
    SourceRead Next(SourceSample& sample);

    bool HasChannel(int channel) const { return channel >= 0 && channel < 4 && m_present[channel]; }
    AVCodecID codec() const { return m_reader.videoCodecId; }
    int frameRate() const { return m_reader.frameRate; }
    // Picture size the container states for channel c (0 x 0 when it states none).
    int width(int channel) const { return m_width[channel]; }
    int height(int channel) const { return m_height[channel]; }
    bool hasSound() const { return m_soundRate > 0; }
    int soundRate() const { return m_soundRate; }  // 16-bit mono PCM samples per second
    // Frame count the header declares (0 when it cannot be trusted), for progress.
    int64_t declaredFrames() const { return m_declaredFrames; }
    uint64_t fileSize() const;
    uint64_t position() const;  // bytes read so far

  private:
    RecordingReader m_reader;
    std::vector<uint8_t> m_buffer;
    bool m_present[4] = {};
    int m_width[4] = {};
    int m_height[4] = {};
    int m_soundRate = 0;
    int64_t m_declaredFrames = 0;
    bool m_done = false;
    SourceRead m_last = SourceRead::Sample;
};

}  // namespace kestro
