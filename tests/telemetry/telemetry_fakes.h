// Stand-ins for the main window, the map host and the profile, recording what the
// telemetry display asks of them; and helpers that put samples into a recording store the
// way the reader thread does.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media/recording_store.h"
#include "telemetry/map_script.h"
#include "telemetry/speed_unit_setting.h"
#include "telemetry/telemetry_display.h"

namespace kestro::test {

// The labels the display writes, as the fake host keeps them (the G axes follow kGxLabel).
enum ShownLabel : int { kElapsedLabel, kSpeedLabel, kScaleLabel, kGxLabel };

class FakeTelemetryHost : public TelemetryHost {
  public:
    int ClientWidth() override { return width; }
    int ClientBottom() override { return bottom; }
    int FrameRate() override { return frameRate; }
    bool IsClosing() override { return closing; }
    TelemetryLists Lists() override { return lists; }
    int EntryDurationSec(int entry) override {
        const auto found = durations.find(entry);
        return found == durations.end() ? 0 : found->second;
    }
    bool TakeItemChosen() override {
        const bool chosen = itemChosen;
        itemChosen = false;
        return chosen;
    }
    void SetElapsedText(const std::string& text) override { labels[kElapsedLabel] = text; }
    void SetSpeedText(const std::string& text) override { labels[kSpeedLabel] = text; }
    void SetScaleText(const std::string& text) override { labels[kScaleLabel] = text; }
    void SetGSensorText(int axis, const std::string& text) override {
        labels[kGxLabel + axis] = text;
    }
    void ShowGraphMode(uint8_t mode) override { graphModeShown.push_back(mode); }
    void ShowSpeedUnit(uint8_t kmh) override { speedUnitShown.push_back(kmh); }
    void ShowPlayingLook() override { ++playingLooks; }
    void PostSeekPosition(int frame) override { seekPositions.push_back(frame); }

    std::string Label(int id) const {
        const auto found = labels.find(id);
        return found == labels.end() ? std::string("(unset)") : found->second;
    }

    int width = 1280;
    int bottom = 720;  // y0 = 620
    int frameRate = 30;
    bool closing = false;
    TelemetryLists lists{0, 0, true, false, false, false, 0};
    std::map<int, int> durations{{0, 60}};
    bool itemChosen = false;

    std::map<int, std::string> labels;
    std::vector<uint8_t> graphModeShown;  // each state the graph mode button was given
    std::vector<uint8_t> speedUnitShown;  // the same for the unit button
    int playingLooks = 0;
    std::vector<int> seekPositions;
};

class FakeMap : public MapTarget {
  public:
    bool IsMapShown() const override { return shown; }
    void ShowMap() override {
        shown = true;
        ++shows;
    }
    void RunMapScript(std::string_view first, std::string_view second) override {
        scripts.push_back(MapScriptText(first, second));
    }

    bool shown = false;
    int shows = 0;
    std::vector<std::string> scripts;
};

class MemorySpeedUnit : public SpeedUnitSetting {
  public:
    explicit MemorySpeedUnit(int initial = 1) : value(initial) {}
    int ReadSpeedUnitKmh() override { return value; }
    void WriteSpeedUnitKmh(int kmh) override {
        value = kmh;
        writes.push_back(kmh);
    }
    int value;
    std::vector<int> writes;
};

// A 6-axis reading: the three G axes, then three gyro values.
inline void AppendSensor6(RecordingStore& store, float x, float y, float z) {
    const float values[6] = {x, y, z, 0.0f, 0.0f, 0.0f};
    uint8_t bytes[sizeof values];
    std::memcpy(bytes, values, sizeof values);
    store.Append(SampleKind::Sensor, 0, 0, bytes, kDefaultFrameLimit);
}

// A 3-axis reading: three signed counts.
inline void AppendSensor3(RecordingStore& store, int32_t x, int32_t y, int32_t z) {
    const int32_t values[3] = {x, y, z};
    uint8_t bytes[sizeof values];
    std::memcpy(bytes, values, sizeof values);
    store.Append(SampleKind::Sensor, 0, 0, bytes, kDefaultFrameLimit);
}

// A text record as the camera writes it, ending in CR LF.
inline void AppendSentence(RecordingStore& store, const std::string& sentence) {
    const std::string record = sentence + "\r\n";
    store.Append(SampleKind::Text, 0, 0,
                 std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()),
                 kDefaultFrameLimit);
}

}  // namespace kestro::test
