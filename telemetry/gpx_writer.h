// A recording's GPS track as a GPX 1.1 document: one track point per valid RMC sentence
// (status 'A'), in file order, with its latitude and longitude, its time (the sentence's UTC
// date and time) and, as extensions, its speed in metres per second and its course in
// degrees. Several recordings (a trip) make one
// track with one segment per recording, in the order given.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestro {

// Namespace of the speed and course elements inside each point's <extensions>.
inline constexpr char kGpxMotionNamespace[] = "urn:kestro:gpx-motion:1";

struct GpxPoint {
    float latitude = 0.0f;   // decimal degrees, as parsed
    float longitude = 0.0f;  // decimal degrees, as parsed
    double speedMs = 0.0;    // metres per second
    float course = 0.0f;     // degrees, as sent
    // UTC in ISO 8601 ("2026-11-30T12:00:48Z", with the fraction of a second the sentence
    // has: "...T12:00:48.50Z"); empty when the sentence has no valid date and time.
    std::string time;
};

// The ISO 8601 UTC time of an RMC sentence's time field ("hhmmss" or "hhmmss.ss...") and
// date field ("ddmmyy"; years 80 to 99 are 1980 to 1999, the others 2000 to 2079). Empty
// when either is missing or not a valid time or date.
std::string RmcUtcTime(std::string_view timeField, std::string_view dateField);

// The point of one sentence: a valid fix ('A') whose coordinates are finite and inside the
// ranges GPX allows (latitude -90..90, longitude -180..<180), with the sentence's time when
// it has a valid one. Anything else gives nothing.
std::optional<GpxPoint> GpxPointFromSentence(const char* sentence);

// Writes a GPX document point by point. Numbers never depend on the locale; the track name
// is escaped for XML (bytes that are not valid UTF-8 or not allowed in XML become '?').
class GpxWriter {
  public:
    explicit GpxWriter(std::FILE* out) : m_out(out) {}
    // Opens the document, its track and the track's first segment.
    void Begin(std::string_view trackName);
    void AddPoint(const GpxPoint& point);
    // Closes the segment and opens the next one.
    void NextSegment();
    void End();

  private:
    std::FILE* m_out;
};

// Text of `name` fit for an XML element.
std::string EscapeXmlText(std::string_view name);

enum class GpxResult { Ok, CannotOpen, ReadFailed };

// Reads the recording at `path` and writes its track to `out` (named after the file). On a
// read failure half-way the document is still closed, with the points found so far.
GpxResult WriteRecordingGpx(const char* path, std::FILE* out);

// The recordings at `paths` as one track, one segment each, named after the first file (and
// the last: "FIRST - LAST"). Every file is opened before anything is written: one that
// cannot be opened gives CannotOpen, nothing written, and its index in `failed`. A read
// failure half-way keeps the points found so far, goes on with the next file and gives
// ReadFailed with the index of the first such file.
GpxResult WriteTripGpx(std::span<const std::string> paths, std::FILE* out,
                       size_t* failed = nullptr);

}  // namespace kestro
