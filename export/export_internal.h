// Pieces shared by the two export modes; not part of the export's interface.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "export/export_engine.h"
#include "export/export_request.h"
#include "export/output_file.h"
#include "export/sample_source.h"
#include "platform/background_job.h"
#include "telemetry/nmea.h"

namespace kestro {

ExportResult RunCopyExport(const ExportRequest& request, SampleSource& source,
                           const FrameRange& range, const FileIdentity& recording,
                           std::stop_token stop, const ExportProgress& progress);
ExportResult RunCompositeExport(const ExportRequest& request, SampleSource& source,
                                const FrameRange& range, const FileIdentity& recording,
                                std::stop_token stop, const ExportProgress& progress);

// The channels of `request` that take part, in channel order (all present ones for mask 0).
// Empty with a failure in `failure` when a chosen channel is not in the recording.
std::vector<int> ChosenChannels(const ExportRequest& request, const SampleSource& source,
                                ExportResult& failure);

// How the reading of a recording ended.
struct ReadEnd {
    bool reachedEnd = false;  // the end of the file was read (not only the end of the range)
    int64_t framesRead = 0;   // pictures of the stamp channel read by then
    int64_t declared = 0;     // the picture count the header states (0: none to trust)
    // A recording that breaks off (a power cut while it was written): fewer pictures than
    // its header states. What was read of it is exported, with a warning.
    bool brokeOff() const { return reachedEnd && declared > 0 && framesRead < declared; }
};

// "12.5 s": shortest form (`decimals` < 0) or with that many decimals; never the locale's.
std::string SecondsText(double seconds, int decimals);

// The result's warning for a recording that broke off ("" when it did not): where, and
// where the export ends (`exportedEndFrame`: the frame after the last one exported).
std::string BreakOffWarning(const ReadEnd& end, int64_t exportedEndFrame, int fps);

// The failure when the chosen channels have no picture in the range: a range that starts at
// or past the end of the recording (or where it breaks off) is told as such.
ExportResult NoPictureFailure(const ReadEnd& end, const FrameRange& range, double fromSec, int fps);

// The parameter sets at the front of a key sample (H.264 SPS/PPS, H.265 VPS/SPS/PPS), as an
// Annex-B byte string with 4-byte start codes: the decoder configuration of an MP4 track.
std::vector<uint8_t> LeadingParameterSets(AVCodecID codec, std::span<const uint8_t> sample);

// Sensor and GPS values of the recording stamped with the frame they belong to: the number of
// pictures of the stamp channel read before them, as the file interleaves them in time.
struct TelemetryValues {
    bool hasFix = false;
    PositionFix fix;  // the last valid fix ('A')
    bool hasG = false;
    bool sixAxis = false;
    float g[3] = {};
    int32_t raw[3] = {};  // three-axis counts
};

// Filled by the reading thread, read by another: every member function takes the lock.
class TelemetryTimeline {
  public:
    void AddText(int64_t frame, std::span<const uint8_t> text);
    void AddSensor(int64_t frame, const SensorSample& sensor);
    // The values in force at `frame`: the last of each kind stamped at or before it.
    TelemetryValues At(int64_t frame) const;

  private:
    struct Fix {
        int64_t frame;
        PositionFix fix;
    };
    struct G {
        int64_t frame;
        SensorSample sensor;
    };
    mutable std::mutex m_lock;
    std::vector<Fix> m_fixes;  // guarded by m_lock; valid fixes only, in stamp order
    std::vector<G> m_g;        // guarded by m_lock; in stamp order
};

// The sentence of a text sample without its line end, NUL-terminated.
std::string SentenceText(std::span<const uint8_t> text);

// PCM bytes (16-bit little-endian mono) as samples, keeping an odd byte for the next call.
class PcmAssembler {
  public:
    // Appends the whole samples of `bytes` to `out`.
    void Add(std::span<const uint8_t> bytes, std::vector<int16_t>& out);

  private:
    bool m_hasOdd = false;
    uint8_t m_odd = 0;
};

}  // namespace kestro
