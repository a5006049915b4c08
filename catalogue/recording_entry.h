// One recording of the card's catalogue, and the lookup of its file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestro {

enum class RecordingCategory : int { Event = 0, Driving = 1, Parking = 2 };

// Plain record, zero-filled when allocated.
struct RecordingEntry {
    char name[40] = {};    // file name without folders; empty for a skipped file
    int pathIndex = 0;     // position of the file's path in its category's path list
    uint32_t sizeLow = 0;  // low 32 bits of the file size in bytes
    int durationSec = 0;   // playing time in whole seconds (duration probe)
    int frameCount = 0;    // frame count of the first stream (duration probe)
};

// Finds the full path of a catalogue entry. The catalogue implements it; the recording
// reader only needs the lookup.
class EntryPathSource {
  public:
    virtual ~EntryPathSource() = default;
    virtual std::optional<std::string> FindEntryPath(const RecordingEntry& entry) const = 0;
};

}  // namespace kestro
