// The trip reader's work on one recording: a single pass over its samples for the valid GPS
// fixes (the route), the speeds of its RMC sentences and its G-sensor readings (the graphs
// over a trip), each at the frame playback shows it at, and its channel-0 pictures, counted
// without copying them. Any thread; no shared state (TripTimelineState runs it on its
// background job).
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "telemetry/map_script.h"
#include "telemetry/trip_graph.h"

namespace kestro {

// One valid fix of a recording: where it is and the frame it is shown at.
struct TripFix {
    int frame = 0;
    RoutePoint point;
};

// What the trip's timeline reads of one recording, each reading at the frame of the
// recording it is shown at: the stamp the recording store gives its record
// (media/telemetry_stamps.h).
struct RecordingTelemetry {
    std::vector<TripFix> fixes;        // the valid fixes, in file order
    std::vector<SpeedReading> speeds;  // the RMC sentences with status 'A' or 'V'
    std::vector<GReading> gValues;     // every G-sensor record
    int frames = 0;                    // channel-0 pictures, as the recording store counts them
};

// Called on the reading thread before each sample is looked at, with the number of samples
// read before it (tests count, block or stop the read with it).
using TelemetryReadHook = std::function<void(int64_t samplesBefore)>;

// Reads the recording at `path` for its RecordingTelemetry, in one pass, without copying
// the pictures. Nothing for a file that cannot be opened; a read failure half-way keeps what
// was found so far, and so does a stop request (looked at before every sample).
RecordingTelemetry ReadRecordingTelemetry(const std::string& path, std::stop_token stop = {},
                                          const TelemetryReadHook& beforeSample = {});

}  // namespace kestro
