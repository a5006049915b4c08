// The telemetry display playing real recordings written by cardgen: the recording is read
// into the store as the reader thread does, then every frame is handed to the display. What
// it shows is checked against the recording's manifest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/playback_store.h"
#include "media/recording_reader.h"
#include "media/recording_store.h"
#include "telemetry/graph_canvas.h"
#include "telemetry/graph_geometry.h"
#include "telemetry/telemetry_display.h"
#include "tests/telemetry/cardgen_card.h"
#include "tests/telemetry/telemetry_fakes.h"

namespace kestro {
namespace {

// What the manifest says a G record shows, as "%+01.2f" in the C locale.
std::vector<std::string> ExpectedGLabels(const test::ManifestRecord& record) {
    std::vector<std::string> labels;
    for (int a = 0; a < 3; ++a) {
        // Six-axis records hold g directly; the other kind holds counts at 64 to the g. A count of
        // 14 is 14 / 64 = 0.21875, shown as "+0.22".
        const double g = record.kind == test::ManifestRecord::Kind::Sensor6
                             ? record.values6[a]
                             : static_cast<double>(record.counts[a]) / 64.0;
        char text[32];
        // The plus flag gives positive values and zero a sign too, and two decimals are always
        // written, so 0 reads "+0.00".
        std::snprintf(text, sizeof text, "%+01.2f", g);
        labels.push_back(text);
    }
    return labels;
}

// The fields of an RMC sentence, split at commas.
std::vector<std::string> Fields(const std::string& sentence) {
    // Starting with one empty field keeps back() valid from the first character. A sentence with n
    // commas gives n + 1 fields, empty ones included, so the indexes match the RMC positions.
    std::vector<std::string> fields(1);
    for (char c : sentence) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Works in double, apart from the parser: 4807.038 gives floor(48.07038) = 48, then 7.038 / 60 =
// 0.1173. The result has no sign; the caller applies the hemisphere.
double Degrees(const std::string& field) {
    const double value = std::strtod(field.c_str(), nullptr);
    const double degrees = std::floor(value / 100);
    return degrees + (value - degrees * 100) / 60;
}

// The parameter is an index into the list of recordings on the card.
class RecordingPlayback : public testing::TestWithParam<int> {};

TEST_P(RecordingPlayback, ShowsWhatTheManifestHolds) {
    const auto& recordings = test::CardRecordings();
    // Must stop the test here, because the parameter indexes this list next.
    ASSERT_EQ(recordings.size(), 3u) << "cardgen did not write the card";
    const std::string& path = recordings[static_cast<size_t>(GetParam())];
    test::Manifest manifest;
    ASSERT_TRUE(test::ReadManifest(path, manifest));

    // Read the recording into the store, as the reader thread does.
    PlaybackStore records;
    // Both names refer into records, which is declared before the display and so outlives it.
    std::mutex& lock = records.lock;
    RecordingStore& store = records.current;
    RecordingReader reader;
    ChannelInfo channels;
    ASSERT_EQ(reader.OpenRecordingFile(path, channels), 1);
    const int frameRate = reader.frameRate;
    ASSERT_EQ(frameRate, manifest.fps);
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    ForEachSample(reader, buffer, [&](const Sample& sample) {
        std::lock_guard guard(lock);
        store.Append(sample, kDefaultFrameLimit);
    });
    // These point into manifest.records, which must not change from here on. Order is kept within
    // each kind, so entry i here belongs to entry i of the store's list.
    std::vector<const test::ManifestRecord*> sensors;
    std::vector<const test::ManifestRecord*> texts;
    for (const test::ManifestRecord& record : manifest.records) {
        (record.kind == test::ManifestRecord::Kind::Text ? texts : sensors).push_back(&record);
    }
    // Equal counts let one index serve both the store and the manifest in the frame loop.
    ASSERT_EQ(store.sensors.size(), sensors.size());
    ASSERT_EQ(store.texts.size(), texts.size());

    test::FakeTelemetryHost host;
    host.frameRate = frameRate;
    // The length sets how many G readings fit on the panel. Readings past its end leave the labels
    // alone, so too short a length would break the label checks below.
    host.durations = {{0, manifest.seconds}};
    test::FakeMap map;
    // 1 selects km/h, the unit in which the expected speed is worked out. The display reads it at
    // construction.
    test::MemorySpeedUnit unit(1);
    RetainedGraph graph;
    TelemetryDisplay display(records, host, map, unit, graph);
    display.OnGraphRefresh();

    size_t scriptsSeen = 0;
    // What the fake host returns for a label that has not been set, expected until the first valid
    // fix.
    std::string speedLabel = "(unset)";
    const int frames = manifest.fps * manifest.seconds;
    for (int frame = 0; frame < frames; ++frame) {
        int32_t sensorBefore = 0;
        int32_t textBefore = 0;
        {
            // The inner block releases the lock before the display is called. std::mutex is not
            // recursive, so holding it across a call that locks it again would hang.
            std::lock_guard guard(lock);
            sensorBefore = store.m_sensorReadIndex;
            textBefore = store.m_textReadIndex;
        }
        display.OnTelemetry(frame);
        std::lock_guard guard(lock);
        const int32_t sensorAfter = store.m_sensorReadIndex;
        const int32_t textAfter = store.m_textReadIndex;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        // At most one record of each kind per update, so the index read before the call identifies
        // the record just shown.
        ASSERT_LE(sensorAfter - sensorBefore, 1);
        ASSERT_LE(textAfter - textBefore, 1);
        if (sensorAfter > sensorBefore) {
            const int32_t index = sensorBefore;
            // A record must not appear before the frame it is stamped with.
            EXPECT_LE(store.sensors[static_cast<size_t>(index)].stamp, frame);
            const std::vector<std::string> labels =
                ExpectedGLabels(*sensors[static_cast<size_t>(index)]);
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(host.Label(test::kGxLabel + a), labels[static_cast<size_t>(a)])
                    << "G record " << index << " axis " << a;
            }
        }
        if (textAfter > textBefore) {
            const std::string& record = texts[static_cast<size_t>(textBefore)]->text;
            const std::vector<std::string> fields = Fields(record);
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            const bool rmc = record.rfind("$GPRMC", 0) == 0 || record.rfind("$GNRMC", 0) == 0;
            // More than 8 fields means the speed in field 7 is followed by a comma and so
            // complete.
            if (rmc && fields.size() > 8 && fields[2] == "A") {
                // Stops the test if no script was added, since back() needs one.
                ASSERT_EQ(map.scripts.size(), scriptsSeen + 1) << record;
                double latitude = 0;
                double longitude = 0;
                ASSERT_EQ(std::sscanf(map.scripts.back().c_str(), "MessageReceived('%lf,%lf')",
                                      &latitude, &longitude),
                          2)
                    << map.scripts.back();
                // The tolerance covers single precision, where values near 127 are about 7.6e-6
                // apart, and the limited decimals in the script.
                EXPECT_NEAR(latitude, Degrees(fields[3]) * (fields[4] == "S" ? -1 : 1), 1e-5);
                EXPECT_NEAR(longitude, Degrees(fields[5]) * (fields[6] == "W" ? -1 : 1), 1e-5);
                const float knots = std::strtof(fields[7].c_str(), nullptr);
                // Multiplying first keeps the arithmetic in float: 22.4 x 1852 / 1000 = 41.48, cut
                // to 41. The label is kept across later records, because a lost fix must leave the
                // last speed showing.
                speedLabel = std::to_string(static_cast<int>(knots * 1852 / 1000));
                ++scriptsSeen;
            }
            // Checked for every text record: one that is not a valid fix must add no script.
            EXPECT_EQ(map.scripts.size(), scriptsSeen) << record;
            EXPECT_EQ(host.Label(test::kSpeedLabel), speedLabel) << record;
        }
    }
    // Every G record and text record whose stamp was reached has been shown.
    int32_t reachedSensors = 0;
    for (const SensorRecordStore& element : store.sensors) {
        // The last frame played is frames - 1, so later stamps are not counted.
        reachedSensors += element.stamp <= frames - 1 ? 1 : 0;
    }
    int32_t reachedTexts = 0;
    for (const TextRecordStore& element : store.texts) {
        reachedTexts += element.stamp <= frames - 1 ? 1 : 0;
    }
    // Equality shows that one record per update was enough to keep up, with none left waiting.
    EXPECT_EQ(store.m_sensorReadIndex, reachedSensors);
    EXPECT_EQ(store.m_textReadIndex, reachedTexts);
    // Without at least one valid fix, the coordinate checks above would never have run.
    EXPECT_GT(scriptsSeen, 0u);
    EXPECT_EQ(map.shows, 1);
    EXPECT_EQ(host.Label(test::kElapsedLabel), "00:03");
    // Lines of all three axes were drawn, none past the panel's right end.
    ASSERT_FALSE(graph.segments().empty());
    for (const GraphSegment& segment : graph.segments()) {
        EXPECT_LT(segment.to.x, host.width - kGraphRightMargin);
    }
}

// The three values match the count asserted at the start of the test; a further recording needs
// both changed.
INSTANTIATE_TEST_SUITE_P(CardgenDrives, RecordingPlayback, testing::Values(0, 1, 2));

}  // namespace
}  // namespace kestro
