// A card list of recordings for the playback engine, without a window: row r + 1 plays entry
// r, and while `trip` is set the next recording of the trip is the next row's. Header only,
// so that the benchmarks can use it without linking the test support.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/playback_engine.h"
#include "media/recording_reader.h"

namespace kestro::test {

class TripListHost : public NullPlaybackHost {
  public:
    std::optional<PlayItem> Resolve(const PlayRequest& request) override {
        const int index = request.row == 0 ? 0 : request.entry;  // row 0: the first entry's
        if (index < 0 || index >= static_cast<int>(entries.size())) {
            return CardPlayItem(index, std::nullopt);
        }
        return CardPlayItem(index, entries[index]);
    }
    const EntryPathSource& EntryPaths() override { return paths; }
    std::optional<NextInTrip> NextTripRecording() override {
        const int next = engine->currentEntry() + 1;
        if (!trip || next >= static_cast<int>(entries.size())) {
            return std::nullopt;
        }
        return NextInTrip{next + 1, next};
    }

    // Adds the recording at `path` as the next entry, named after the file, its length
    // probed.
    const RecordingEntry& Add(const std::string& path) {
        RecordingEntry entry;
        const std::string name = std::filesystem::path(path).filename().string();
        std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
        ProbeRecordingDuration(path, entry.durationSec, entry.frameCount);
        paths.byName[name] = path;
        return entries.emplace_back(entry);
    }

    struct Paths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry& entry) const override {
            const auto found = byName.find(entry.name);
            return found == byName.end() ? std::nullopt : std::optional(found->second);
        }
        std::map<std::string, std::string> byName;
    } paths;
    PlaybackEngine* engine = nullptr;  // set before playing
    bool trip = true;
    std::vector<RecordingEntry> entries;
};

}  // namespace kestro::test
