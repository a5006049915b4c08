// kestro-dump gpx on cardgen recordings: the document is valid GPX 1.1 (xmllint against the
// schema) and holds one point per valid RMC sentence of the manifest, with its position,
// time, speed and course; several recordings make one track with a segment each. The writer's own
// escaping and point rules are checked alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "telemetry/gpx_writer.h"
#include "tests/support/avi_fixture.h"
#include "tests/telemetry/cardgen_card.h"

namespace kestro {
namespace {

const std::string kSchema = KESTRO_GPX_SCHEMA;

// Speed is in metres per second and course in degrees. `time` is ISO 8601 text, empty when the
// point has none.
struct Point {
    double latitude;
    double longitude;
    double speed;
    double course;
    std::string time;
};

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads points back from the document text with a regular expression: groups 1 and 2 are the
// position, 3 the optional time, 4 and 5 speed and course. A point without the motion extensions
// does not match, so it shows up as a wrong count in the callers.
std::vector<Point> Points(const std::string& gpx) {
    static const std::regex point(
        "<trkpt lat=\"([^\"]+)\" lon=\"([^\"]+)\">\\s*(?:<time>([^<]+)</time>\\s*)?"
        "<extensions>\\s*"
        "<motion:speed>([^<]+)</motion:speed>\\s*<motion:course>([^<]+)</motion:course>");
    std::vector<Point> points;
    for (auto it = std::sregex_iterator(gpx.begin(), gpx.end(), point);
         it != std::sregex_iterator(); ++it) {
        // A group that took no part in the match converts to an empty string, which is how a
        // missing time comes out.
        points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[4]),
                          std::stod((*it)[5]), (*it)[3].str()});
    }
    return points;
}

// The valid fixes of a manifest, computed in double precision straight from the text.
std::vector<Point> ExpectedPoints(const test::Manifest& manifest) {
    std::vector<Point> points;
    for (const test::ManifestRecord& record : manifest.records) {
        // rfind with position 0 tests for a prefix only, without searching the rest of the text.
        if (record.kind != test::ManifestRecord::Kind::Text ||
            (record.text.rfind("$GPRMC,", 0) != 0 && record.text.rfind("$GNRMC,", 0) != 0)) {
            continue;
        }
        // Splits at each comma and keeps empty fields, so the indexes below hold even when a value
        // is missing. Field 0 is the sentence name, 1 the time, 2 the status, 3 to 6 the position
        // with its hemispheres, 7 the speed, 8 the course and 9 the date.
        std::vector<std::string> fields(1);
        for (char c : record.text) {
            if (c == ',') {
                fields.emplace_back();
            } else {
                fields.back().push_back(c);
            }
        }
        if (fields.size() < 10 || fields[2] != "A") {
            continue;
        }
        // NMEA packs degrees and minutes into one number. For 4807.038, `whole` is 48 and the
        // remaining 7.038 minutes divided by 60 give 48.1173; south and west make the result
        // negative.
        const auto degrees = [](const std::string& field, bool negative) {
            const double value = std::strtod(field.c_str(), nullptr);
            const double whole = std::floor(value / 100);
            const double result = whole + (value - whole * 100) / 60;
            return negative ? -result : result;
        };
        // ddmmyy and hhmmss[.ss]: the ISO 8601 time, put together from the text's pieces.
        const std::string& date = fields[9];
        const std::string& time = fields[1];
        // 301126 and 120048 become 2026-11-30T12:00:48Z, and a fraction of a second is carried
        // over as written. Both fields must have their full length, since substr throws when it
        // starts beyond the end, and the year is taken to be in the 2000s.
        const std::string iso = "20" + date.substr(4, 2) + "-" + date.substr(2, 2) + "-" +
                                date.substr(0, 2) + "T" + time.substr(0, 2) + ":" +
                                time.substr(2, 2) + ":" + time.substr(4) + "Z";
        // Speed arrives in knots, which are 1852 metres per hour: 22.4 becomes about 11.52 m/s.
        points.push_back({degrees(fields[3], fields[4] == "S"),
                          degrees(fields[5], fields[6] == "W"),
                          std::strtod(fields[7].c_str(), nullptr) * 1852.0 / 3600.0,
                          std::strtod(fields[8].c_str(), nullptr), iso});
    }
    return points;
}

// Returns xmllint's exit status, 0 for a valid document. Its messages are discarded, so callers
// print the document on failure. The path stands in single quotes in the shell command and must
// not contain one itself.
int Validate(const std::string& path) {
    return test::RunCommand("xmllint --noout --schema '" + kSchema + "' '" + path +
                            "' > /dev/null 2>&1");
}

TEST(GpxExport, CardgenRecordingsAgainstSchemaAndManifest) {
    // Without this check a missing xmllint would look like an invalid document in every validation
    // that expects 0.
    ASSERT_EQ(test::RunCommand("command -v xmllint > /dev/null"), 0)
        << "xmllint is missing (package libxml2-utils)";
    const auto& recordings = test::CardRecordings();
    ASSERT_EQ(recordings.size(), 3u) << "cardgen did not write the card";
    test::TempDir out;
    size_t totalPoints = 0;
    for (const std::string& recording : recordings) {
        SCOPED_TRACE(recording);
        test::Manifest manifest;
        ASSERT_TRUE(test::ReadManifest(recording, manifest));
        const std::string gpx = out.file("track.gpx");
        ASSERT_EQ(test::RunCommand(test::BinDir() + "/kestro-dump gpx '" + recording + "' > '" +
                                   gpx + "'"),
                  0);
        EXPECT_EQ(Validate(gpx), 0) << ReadText(gpx);
        EXPECT_NE(ReadText(gpx).find("<gpx version=\"1.1\" creator=\"Kestro\""), std::string::npos);
        const std::vector<Point> points = Points(ReadText(gpx));
        const std::vector<Point> expected = ExpectedPoints(manifest);
        // The counts must agree before the loop indexes both vectors.
        ASSERT_EQ(points.size(), expected.size());
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            // Single-precision coordinates: within 1e-5 degrees (about a metre).
            EXPECT_NEAR(points[i].latitude, expected[i].latitude, 1e-5);
            EXPECT_NEAR(points[i].longitude, expected[i].longitude, 1e-5);
            EXPECT_NEAR(points[i].speed, expected[i].speed, 1e-3);
            EXPECT_NEAR(points[i].course, expected[i].course, 1e-4);
            EXPECT_EQ(points[i].time, expected[i].time);
        }
        totalPoints += points.size();
    }
    // Two empty lists would also compare equal, so at least one recording has to contribute a
    // point.
    EXPECT_GT(totalPoints, 0u);
}

// Several recordings (a trip) give one track with one segment per recording, in the order
// given, each with that recording's points.
TEST(GpxExport, SeveralRecordingsOneSegmentEach) {
    const auto& recordings = test::CardRecordings();
    ASSERT_EQ(recordings.size(), 3u) << "cardgen did not write the card";
    test::TempDir out;
    const std::string gpx = out.file("trip.gpx");
    // The second recording twice: the order is the command line's.
    const std::vector<std::string> order = {recordings[1], recordings[0], recordings[2],
                                            recordings[1]};
    std::string command = test::BinDir() + "/kestro-dump gpx";
    for (const std::string& recording : order) {
        command += " '" + recording + "'";
    }
    ASSERT_EQ(test::RunCommand(command + " > '" + gpx + "'"), 0);
    const std::string text = ReadText(gpx);
    EXPECT_EQ(Validate(gpx), 0) << text;
    static const std::regex trackName("<name>([^<]*)</name>");
    std::smatch name;
    ASSERT_TRUE(std::regex_search(text, name, trackName));
    const auto fileName = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    // The track is named after the first and last recordings given. Here both are `recordings[1]`,
    // so the same file name appears on both sides of the dash.
    EXPECT_EQ(name[1].str(), fileName(order.front()) + " - " + fileName(order.back()));
    std::vector<std::string> segments;
    // Cuts out the text of each segment, so that Points counts only what lies inside it and a
    // point in the wrong segment is noticed.
    for (size_t at = text.find("<trkseg>"); at != std::string::npos;
         at = text.find("<trkseg>", at + 1)) {
        segments.push_back(text.substr(at, text.find("</trkseg>", at) - at));
    }
    ASSERT_EQ(segments.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        test::Manifest manifest;
        ASSERT_TRUE(test::ReadManifest(order[i], manifest));
        // Only positions are compared here; the single-recording test above covers time, speed and
        // course.
        const std::vector<Point> points = Points(segments[i]);
        const std::vector<Point> expected = ExpectedPoints(manifest);
        ASSERT_EQ(points.size(), expected.size());
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_NEAR(points[k].latitude, expected[k].latitude, 1e-5);
            EXPECT_NEAR(points[k].longitude, expected[k].longitude, 1e-5);
        }
    }

    // One recording that cannot be opened: nothing is written and the message names it.
    const std::string missing = out.file("missing.CDR");
    const std::string partial = out.file("partial.gpx");
    const std::string errors = out.file("errors.txt");
    // The readable recording comes first on purpose: a program that wrote points before opening
    // the second file would leave output in partial.gpx.
    EXPECT_EQ(test::RunCommand(test::BinDir() + "/kestro-dump gpx '" + recordings[0] + "' '" +
                               missing + "' > '" + partial + "' 2> '" + errors + "'"),
              1);
    EXPECT_EQ(ReadText(partial), "");
    EXPECT_EQ(ReadText(errors), "kestro-dump: cannot open recording: " + missing + "\n");
}

// The schema check is no formality: a point outside the latitude range fails it.
TEST(GpxExport, SchemaRejectsAPointOutOfRange) {
    test::TempDir out;
    const std::string path = out.file("bad.gpx");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    GpxWriter writer(file);
    writer.Begin("bad");
    // Handed straight to the writer, past the range check that GpxPointFromSentence applies, so
    // the bad latitude of 95 reaches the file.
    writer.AddPoint({95.0f, 10.0f, 1.0, 2.0f, {}});
    writer.End();
    // Closing flushes the document; xmllint reads it from disk in the next step.
    std::fclose(file);
    EXPECT_NE(Validate(path), 0);
}

TEST(GpxExport, PointsOnlyForUsableFixes) {
    struct Case {
        const char* sentence;
        bool point;
    };
    // Longitude is half open, as in GPX: -180 is allowed and 180 is not. The accepted -180 case
    // also has an unusable time and no date, which shows that a point does not depend on them.
    const Case cases[] = {
        {"$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A", true},
        {"$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", true},
        {"$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", false},
        {"$GPRMC,1,A,9500.000,N,01131.000,E,0,0,,", false},    // latitude 95
        {"$GPRMC,1,A,4807.038,N,18000.000,E,0,0,,", false},    // longitude 180
        {"$GPRMC,1,A,4807.038,N,18000.000,W,0,0,,", true},     // longitude -180
        {"$GPRMC,1,A,1e999,N,01131.000,E,0,0,,", false},       // not finite
        {"$GPRMC,1,A,4807.038,N,01131.000,E,nan,0,,", false},  // not finite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(GpxPointFromSentence(c.sentence).has_value(), c.point);
    }
    // The first case is south and west, so both coordinates come out negative: 4807.038 S is -(48
    // + 7.038 / 60) and 01131.000 W is -(11 + 31 / 60).
    const auto point = GpxPointFromSentence(cases[0].sentence);
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(point->latitude, -48.1172981f);
    EXPECT_FLOAT_EQ(point->longitude, -11.5166664f);
    EXPECT_NEAR(point->speedMs, 22.4 * 1852 / 3600, 1e-5);
    EXPECT_FLOAT_EQ(point->course, 84.4f);
}

// The time of a point: the sentence's UTC date and time as ISO 8601, and no time at all for a
// date or time that is missing or not a real one (the point itself stays).
TEST(GpxExport, PointTimesFromTheSentence) {
    // An empty `iso` means the pair is refused. The accepted cases also pin down the two-digit
    // year, 99 being 1999 and 26 being 2026, and a fraction kept digit for digit, as in 48.50. The
    // refused ones cover values out of range, fields of the wrong length, a dot without digits and
    // a letter among the digits.
    const struct {
        const char* time;
        const char* date;
        const char* iso;
    } cases[] = {
        {"120048", "301126", "2026-11-30T12:00:48Z"},
        {"120048.50", "301126", "2026-11-30T12:00:48.50Z"},
        {"235959.999", "311299", "1999-12-31T23:59:59.999Z"},
        {"000000", "290224", "2024-02-29T00:00:00Z"},
        {"000000", "290223", ""},  // no 29 February in 2023
        {"000000", "310426", ""},  // 30 days in April
        {"240000", "010126", ""},
        {"126000", "010126", ""},
        {"120060", "010126", ""},  // a leap second is no xsd:dateTime
        {"120048.", "301126", ""},
        {"1200", "301126", ""},
        {"120048", "3011260", ""},
        {"120048", "", ""},
        {"", "301126", ""},
        {"12a048", "301126", ""},
        {"120048", "001126", ""},
        {"120048", "301326", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " " + c.date);
        EXPECT_EQ(RmcUtcTime(c.time, c.date), c.iso);
    }
    // In a whole sentence, with the checksum right after the date or not.
    const auto point =
        GpxPointFromSentence("$GPRMC,123519.25,A,4807.038,N,01131.000,E,022.4,084.4,230394*6A");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->time, "1994-03-23T12:35:19.25Z");
    // The empty date costs the point its time, not its existence.
    const auto noDate = GpxPointFromSentence("$GNRMC,123519,A,4807.038,N,01131.000,E,0,0,,,*6A");
    ASSERT_TRUE(noDate);
    EXPECT_EQ(noDate->time, "");

    // Valid against the schema with and without a time.
    test::TempDir out;
    const std::string path = out.file("times.gpx");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    GpxWriter writer(file);
    writer.Begin("times");
    // One point with a time and one without go into the same document, so a single validation
    // covers both forms.
    writer.AddPoint(*point);
    writer.AddPoint(*noDate);
    writer.End();
    std::fclose(file);
    EXPECT_EQ(Validate(path), 0) << ReadText(path);
    EXPECT_NE(ReadText(path).find("<time>1994-03-23T12:35:19.25Z</time>"), std::string::npos);
}

TEST(GpxExport, TrackNamesAreEscaped) {
    struct Case {
        std::string name;
        std::string text;
    };
    // Each unusable byte turns into one question mark. In the fourth name, FF, C0 and 80 form no
    // valid UTF-8 and 01 is a control character that XML 1.0 cannot hold, giving four in all.
    // Valid multi-byte text passes unchanged.
    const Case cases[] = {
        {"20261130_120000_I.CDR", "20261130_120000_I.CDR"},
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
        {"주행 기록.CDR", "주행 기록.CDR"},
        {std::string("bad\xFF\xC0\x80name\x01", 11), "bad???name?"},
        {"\xED\xA0\x80", "???"},  // an encoded surrogate is not a character
    };
    test::TempDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeXmlText(c.name), c.text);
        const std::string path = out.file("named.gpx");
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        GpxWriter writer(file);
        // No points are added, so this also requires a track without any to be valid against the
        // schema.
        writer.Begin(c.name);
        writer.End();
        std::fclose(file);
        EXPECT_EQ(Validate(path), 0) << ReadText(path);
    }
}

TEST(GpxExport, UnreadableRecording) {
    test::TempDir out;
    const std::string missing = out.file("missing.CDR");
    // Checks the library function directly; the command below checks that the program turns the
    // same failure into a nonzero exit status.
    EXPECT_EQ(WriteRecordingGpx(missing.c_str(), stdout), GpxResult::CannotOpen);
    EXPECT_NE(test::RunCommand(test::BinDir() + "/kestro-dump gpx '" + missing + "' 2>/dev/null"),
              0);
}

}  // namespace
}  // namespace kestro
