// The frame at which a recording's telemetry record is shown. The camera writes a text record
// (a GPS sentence or camera text) about once a second and a G-sensor record about ten times a
// second, and the file keeps no time of its own for them: the n-th record of its kind
// (counted from 0 in file order, whatever it holds, also one that says nothing readable) is
// shown at channel-0 frame 30 n (text) or 3 n (G-sensor). The playback store stamps its records
// with it and the trip reader places its readings with it, so both put a record at the same
// frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/demux.h"

namespace kestro {

// The stamp of the record of kind `kind` (SampleKind::Text or SampleKind::Sensor) that has
// `recordsBefore` records of its kind before it in the file; 0 for any other kind.
int32_t TelemetryStamp(SampleKind kind, size_t recordsBefore);

}  // namespace kestro
