/*
 * Collects a recording's GPS fixes, speeds and G values in one pass and counts its channel-0
 * pictures. ForEachSample hands the samples to a single callback, which sorts them by kind. Text
 * and sensor readings get their frame from TelemetryStamp, given the record's kind and its running
 * number within that kind. Whatever was gathered when the pass ends is returned.
 */
#include "trips/trip_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/demux.h"
#include "media/recording_reader.h"
#include "media/telemetry_stamps.h"
#include "telemetry/gpx_writer.h"
#include "telemetry/graph_geometry.h"
#include "telemetry/nmea.h"

namespace kestro {

RecordingTelemetry ReadRecordingTelemetry(const std::string& path, std::stop_token stop,
                                          const TelemetryReadHook& beforeSample) {
    RecordingTelemetry read;
    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(path, channels) != 1) {
        return read;
    }
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    std::string sentence;
    std::string stored;  // the text as the store keeps it: its last two bytes dropped
    size_t texts = 0;    // records of each kind before the one looked at
    size_t sensors = 0;
    int64_t samples = 0;
    const auto visit = [&](const Sample& sample) {
        // The hook runs before the stop check, so a stop requested inside it already takes effect
        // on this sample.
        if (beforeSample) {
            beforeSample(samples);
        }
        ++samples;
        if (stop.stop_requested()) {
            return false;
        }
        if (sample.kind == SampleKind::Video) {
            if (sample.channel == 0) {
                ++read.frames;
            }
            return true;
        }
        if (sample.kind == SampleKind::Sensor) {
            // As the store keeps a G-sensor record: its first three 32-bit values.
            std::array<uint32_t, 3> values{};
            // A record shorter than 12 bytes leaves the missing values at zero; a longer one is
            // cut at 12.
            std::memcpy(values.data(), sample.bytes.data(),
                        std::min(sample.bytes.size(), sizeof values));
            GReading reading{TelemetryStamp(SampleKind::Sensor, sensors++), {}};
            for (size_t a = 0; a < 3; ++a) {
                reading.g[a] = GValueFromStored(values[a]);
            }
            read.gValues.push_back(reading);
            return true;
        }
        if (sample.kind != SampleKind::Text) {
            return true;
        }
        // The number goes up for every text record, even one that yields no reading; counting only
        // the useful ones would shift the frames of all later fixes.
        const int frame = TelemetryStamp(SampleKind::Text, texts++);
        const char* bytes = reinterpret_cast<const char*>(sample.bytes.data());
        stored.assign(bytes, sample.bytes.size() >= 2 ? sample.bytes.size() - 2 : 0);
        PositionFix fix;
        ParseRmcSentence(stored.c_str(), fix);
        if (fix.status == 'A' || fix.status == 'V') {
            read.speeds.push_back({frame, fix.speed_kmh, fix.status == 'A'});
        }
        sentence.assign(bytes, sample.bytes.size());
        while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) {
            sentence.pop_back();
        }
        if (const std::optional<GpxPoint> point = GpxPointFromSentence(sentence.c_str())) {
            // The route point takes km/h: 10 m/s becomes 36.
            read.fixes.push_back({frame, RoutePoint{point->latitude, point->longitude,
                                                    static_cast<float>(point->speedMs * 3.6)}});
        }
        return true;
    };
    // The pictures are only counted: their bytes are never copied.
    ForEachSample(reader, buffer, visit, PayloadCopy::NoPictures);
    return read;
}

}  // namespace kestro
