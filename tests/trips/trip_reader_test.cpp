// The trip reader places every reading at the frame playback shows its record at: the same
// recording read by ReadRecordingTelemetry and appended to a RecordingStore (as the engine's
// reader thread does) gives the same speeds, G-sensor readings and fixes at the same frames,
// on recordings whose records are irregular: records before the first picture and after the
// last, runs of text or G-sensor records without a picture between them, text records that
// are no RMC sentence (camera text, a tag alone, a broken sentence), a G-sensor record too
// short to be one, 3-axis and 6-axis records mixed, a file that breaks off.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/recording_reader.h"
#include "media/recording_store.h"
#include "telemetry/gpx_writer.h"
#include "telemetry/graph_geometry.h"
#include "telemetry/nmea.h"
#include "tests/support/avi_fixture.h"
#include "trips/trip_reader.h"

namespace kestro {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FixtureStream;

// What the store holds of a recording, as readings at the stamps of their records: the
// speeds of the RMC sentences with status A or V, every G-sensor record, the valid fixes.
struct StoredReadings {
    std::vector<SpeedReading> speeds;
    std::vector<GReading> gValues;
    std::vector<int> fixFrames;
    int frames = 0;
    size_t texts = 0;  // text records stored, whatever they say
};

StoredReadings ReadIntoStore(const std::string& path) {
    StoredReadings readings;
    RecordingReader reader;
    ChannelInfo channels;
    if (reader.OpenRecordingFile(path, channels) != 1) {
        ADD_FAILURE() << "cannot open " << path;
        return readings;
    }
    RecordingStore store;
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    ForEachSample(reader, buffer, [&](const Sample& sample) { store.Append(sample, INT_MAX); });
    readings.frames = store.channelCounts[0];
    readings.texts = store.texts.size();
    for (const TextRecordStore& text : store.texts) {
        PositionFix fix;
        ParseRmcSentence(text.text.c_str(), fix);
        if (fix.status == 'A' || fix.status == 'V') {
            readings.speeds.push_back({text.stamp, fix.speed_kmh, fix.status == 'A'});
        }
        if (GpxPointFromSentence(text.text.c_str())) {
            readings.fixFrames.push_back(text.stamp);
        }
    }
    for (const SensorRecordStore& sensor : store.sensors) {
        GReading reading{sensor.stamp, {}};
        for (size_t axis = 0; axis < 3; ++axis) {
            reading.g[axis] = GValueFromStored(sensor.values[axis]);
        }
        readings.gValues.push_back(reading);
    }
    return readings;
}

void ExpectSameFrames(const std::string& path) {
    const StoredReadings stored = ReadIntoStore(path);
    const RecordingTelemetry read = ReadRecordingTelemetry(path);
    EXPECT_EQ(read.frames, stored.frames);
    EXPECT_EQ(read.speeds, stored.speeds);
    EXPECT_EQ(read.gValues, stored.gValues);
    std::vector<int> fixFrames;
    for (const TripFix& fix : read.fixes) {
        fixFrames.push_back(fix.frame);
    }
    EXPECT_EQ(fixFrames, stored.fixFrames);
}

// "$GPRMC,...*hh\r\n" with its checksum.
Bytes Rmc(char status, const char* latitude, double knots) {
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,120000.00,%c,%s,N,01230.0000,E,%.1f,90.0,301126,,,A",
                  status, latitude, knots);
    unsigned sum = 0;
    for (const char* c = body; *c; ++c) {
        sum ^= static_cast<unsigned char>(*c);
    }
    char sentence[200];
    std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, sum);
    return Bytes(sentence, sentence + std::string(sentence).size());
}

Bytes Tagged(char tag, const std::string& text) {
    Bytes record{static_cast<uint8_t>(tag)};
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

Bytes Six(std::initializer_list<int> values) {
    Bytes record{'N'};
    for (const int v : values) {
        record.push_back(static_cast<uint8_t>(v & 0xFF));
        record.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return record;
}

TEST(TripReaderStamps, HandMadeRecordingWithIrregularRecords) {
    test::TempDir dir;
    const std::string path = dir.file("20261130_120000_I.CDR");
    const Bytes key = {0, 0, 0, 1, 0x67, 0x42};
    const Bytes picture = {0, 0, 0, 1, 0x41, 0x9A};
    const int kVideo = 0;
    const int kRecord = 1;
    std::vector<test::FixturePacket> packets = {
        // Before the first picture: a sentence and two G-sensor records.
        {kRecord, Rmc('A', "4807.0380", 10.0)},
        {kRecord, {'M', 0x80, 0x70, 0x90}},
        {kRecord, Six({2048, 2560, 1536, 4095, 0, 2049})},
        {kVideo, key},
        // Camera text, a tag alone and a broken sentence between the fixes: each is a text
        // record and moves the ones after it.
        {kRecord, Tagged('V', "FW1.2 CAM")},
        {kRecord, {'V'}},
        {kRecord, Rmc('V', "4807.0390", 0.0)},
        {kRecord, {'$', 'G', 'P', 'R', 'M', 'C', ',', '*', '\r', '\n'}},
        {kVideo, picture},
        // A G-sensor record shorter than its layout is none; the next one still counts.
        {kRecord, {'M', 0x80}},
        {kRecord, {'M', 0x81, 0x7F, 0x80}},
        {kVideo, picture},
        {kVideo, picture},
    };
    // Many pictures without a record, then a run of records without a picture.
    for (int i = 0; i < 40; ++i) {
        packets.push_back({kVideo, i % 15 == 0 ? key : picture});
    }
    for (int i = 0; i < 5; ++i) {
        packets.push_back({kRecord, Rmc('A', i % 2 ? "4807.0500" : "4807.0600", 20.0 + i)});
        packets.push_back({kRecord, Six({2048 + 64 * i, 2048, 2048 - 64 * i, 2048, 2048, 2048})});
    }
    packets.push_back({kVideo, picture});
    // After the last picture.
    packets.push_back({kRecord, Rmc('A', "4807.0700", 30.0)});
    packets.push_back({kRecord, {'M', 0x7F, 0x7F, 0x7F}});
    ASSERT_TRUE(
        test::WriteAviFixture(path, {{FixtureStream::Video}, {FixtureStream::Record}}, packets));

    const StoredReadings stored = ReadIntoStore(path);
    // The fixture is what it says: every text record is stored, the second fix comes after
    // four text records that are none, and the last lies past the last picture.
    ASSERT_EQ(stored.texts, 11u);
    ASSERT_EQ(stored.frames, 45);
    ASSERT_EQ(stored.fixFrames.size(), 7u);
    EXPECT_EQ(stored.fixFrames[1], 5 * 30);
    EXPECT_EQ(stored.fixFrames.back(), 10 * 30);
    ASSERT_EQ(stored.gValues.size(), 9u);
    ExpectSameFrames(path);
}

// A real card's recordings: four channels, 3-axis and 6-axis G-sensor records, and one that
// breaks off in a sample.
TEST(TripReaderStamps, CardgenRecordings) {
    test::TempDir dir;
    const std::string whole = dir.file("20261130_120000_I.CDR");
    const std::string broken = dir.file("20261130_120100_I.CDR");
    const std::string options = " --seconds 3 --size 80x32 --channels 4 --gsensor both";
    ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen --file '" + whole + "'" +
                           options + " >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen --file '" + broken + "'" +
                           options + " --damage truncated >/dev/null")
                              .c_str()),
              0);
    for (const std::string& path : {whole, broken}) {
        SCOPED_TRACE(path);
        const StoredReadings stored = ReadIntoStore(path);
        ASSERT_GT(stored.gValues.size(), 10u);
        ASSERT_FALSE(stored.speeds.empty());
        ExpectSameFrames(path);
    }
}

}  // namespace
}  // namespace kestro
