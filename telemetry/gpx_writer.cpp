/*
 * Turns the RMC sentences of recordings into a GPX track written straight to a stdio stream.
 * WriteTripGpx drives the work: it opens each recording once as a check, begins the document, then
 * passes each recording's text samples through GpxPointFromSentence to AddPoint, with NextSegment
 * between recordings. GpxWriter holds nothing but the stream, so its caller has to keep the order
 * Begin, points and segments, End for the tags to nest. The stream stays the caller's; nothing
 * here closes it.
 */
#include "telemetry/gpx_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/demux.h"
#include "media/recording_reader.h"
#include "telemetry/nmea.h"

namespace kestro {

namespace {

// Shortest text that reads back as the same float, in plain decimal notation.
std::string FloatText(float value) {
    // Room for every finite float: the largest has 39 digits before the point and the tiniest need
    // about 50 characters, so the result code is not looked at.
    char buffer[64];
    // Fixed notation matters because GPX coordinates are xsd:decimal, which has no exponent form
    // such as 1e-05.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length comes from `ptr`.
    return std::string(buffer, result.ptr);
}

// Rounds to `decimals` places and keeps trailing zeros: 12.5 with 3 gives "12.500". A double has
// at most 309 digits before the point, so with sign and point the buffer leaves room for 89
// decimals.
std::string FixedText(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Length of the valid UTF-8 sequence at `text`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and fail the
    // comparisons. `text` must not be empty, as byte 0 is read before any size check.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        // A continuation byte on its own (0x80 to 0xBF), or 0xF8 and above, cannot start a
        // sequence.
        return 0;
    }
    // A sequence cut off by the end of the text stops here, before the loop could read past it.
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Smallest code that needs each length, indexed by length. C0 AF decodes to 0x2F, below 0x80,
    // and is refused as overlong.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const bool xmlChar = (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                         (code >= 0x10000 && code <= 0x10FFFF);
    if (code < kSmallest[length] || !xmlChar) {
        return 0;  // overlong, a surrogate, or not an XML character
    }
    return length;
}

}  // namespace

std::string RmcUtcTime(std::string_view timeField, std::string_view dateField) {
    // Empty text does not count as digits, so a time ending in a bare point ("120048.") is
    // refused.
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Reads two characters unchecked; it may run only after the length and digit tests below.
    const auto number = [](std::string_view text, size_t at) {
        return (text[at] - '0') * 10 + (text[at + 1] - '0');
    };
    std::string_view fraction;
    if (timeField.size() > 6) {
        fraction = timeField.substr(6);
        if (fraction[0] != '.' || !digits(fraction.substr(1))) {
            return {};
        }
    }
    if (timeField.size() < 6 || !digits(timeField.substr(0, 6)) || dateField.size() != 6 ||
        !digits(dateField)) {
        return {};
    }
    const int hour = number(timeField, 0);
    const int minute = number(timeField, 2);
    const int second = number(timeField, 4);
    const int day = number(dateField, 0);
    const int month = number(dateField, 2);
    // 80 becomes 1980 and 79 becomes 2079.
    const int year = number(dateField, 4) + (number(dateField, 4) >= 80 ? 1900 : 2000);
    // February has 29 here; the separate test below refuses day 29 outside leap years. The month
    // is tested before it indexes this table.
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // A leap second (60) is no valid xsd:dateTime: such a point goes without a time.
    if (hour > 23 || minute > 59 || second > 59 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    // The fraction is appended as sent, point included and unrounded: "120048.50" with "301126"
    // gives "2026-11-30T12:00:48.50Z".
    return std::string(text) + std::string(fraction) + "Z";
}

std::optional<GpxPoint> GpxPointFromSentence(const char* sentence) {
    PositionFix fix;
    ParseRmcSentence(sentence, fix);
    // The finite tests are needed beside the ranges: every comparison with NaN is false, so NaN
    // would pass them. Speed and course are tested too because AddPoint prints them as numbers.
    if (fix.status != 'A' || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) ||
        !std::isfinite(fix.speed_kmh) || !std::isfinite(fix.course) || fix.latitude < -90.0f ||
        fix.latitude > 90.0f || fix.longitude < -180.0f || fix.longitude >= 180.0f) {
        return std::nullopt;
    }
    // Field 1 is the time, field 9 the date; the checksum ends the last field.
    std::string_view text(sentence);
    // Without a '*', find gives npos and the whole sentence is kept.
    text = text.substr(0, text.find('*'));
    std::string_view fields[10];
    for (size_t index = 0; index < 10; ++index) {
        const size_t comma = text.find(',');
        fields[index] = text.substr(0, comma);
        // After the last comma the remaining fields stay empty, so a short sentence still gives a
        // point, only without a time.
        if (comma == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(comma + 1);
        }
    }
    // 90 km/h becomes 25 m/s.
    return GpxPoint{fix.latitude, fix.longitude, fix.speed_kmh / 3.6, fix.course,
                    RmcUtcTime(fields[1], fields[9])};
}

std::string EscapeXmlText(std::string_view name) {
    std::string text;
    while (!name.empty()) {
        const size_t length = Utf8SequenceLength(name);
        if (length == 0 || (length == 1 && static_cast<unsigned char>(name[0]) < 0x20 &&
                            name[0] != '\t' && name[0] != '\n' && name[0] != '\r')) {
            text += '?';
            name.remove_prefix(1);
            continue;
        }
        // The first byte decides: lead bytes of longer sequences are above 0x7F and match none of
        // these cases.
        switch (name[0]) {
            case '&':
                text += "&amp;";
                break;
            case '<':
                text += "&lt;";
                break;
            case '>':
                text += "&gt;";
                break;
            case '"':
                text += "&quot;";
                break;
            case '\'':
                text += "&apos;";
                break;
            default:
                text.append(name.substr(0, length));
                break;
        }
        name.remove_prefix(length);
    }
    return text;
}

void GpxWriter::Begin(std::string_view trackName) {
    // The motion prefix is declared on the root because every point uses it in its extensions.
    std::fprintf(m_out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<gpx version=\"1.1\" creator=\"Kestro\"\n"
                 "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                 "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                 "     xmlns:motion=\"%s\"\n"
                 "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                 "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
                 "  <trk>\n"
                 "    <name>%s</name>\n"
                 "    <trkseg>\n",
                 kGpxMotionNamespace, EscapeXmlText(trackName).c_str());
}

void GpxWriter::AddPoint(const GpxPoint& point) {
    std::fprintf(m_out, "      <trkpt lat=\"%s\" lon=\"%s\">\n", FloatText(point.latitude).c_str(),
                 FloatText(point.longitude).c_str());
    // An empty time element would not be a valid xsd:dateTime, so the element is left out. The GPX
    // schema wants time before extensions.
    if (!point.time.empty()) {
        std::fprintf(m_out, "        <time>%s</time>\n", point.time.c_str());
    }
    std::fprintf(m_out,
                 "        <extensions>\n"
                 "          <motion:speed>%s</motion:speed>\n"
                 "          <motion:course>%s</motion:course>\n"
                 "        </extensions>\n"
                 "      </trkpt>\n",
                 FixedText(point.speedMs, 3).c_str(), FloatText(point.course).c_str());
}

// A recording without a valid fix leaves an empty segment, which GPX allows.
void GpxWriter::NextSegment() {
    std::fprintf(m_out, "    </trkseg>\n    <trkseg>\n");
}

void GpxWriter::End() {
    std::fprintf(m_out, "    </trkseg>\n  </trk>\n</gpx>\n");
}

namespace {

// The result points into the storage of `path`, which has to outlive it.
std::string_view FileName(std::string_view path) {
    if (const size_t slash = path.find_last_of('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    return path;
}

// Every valid fix of an opened recording into the writer's current segment.
DemuxStatus WriteRecordingPoints(RecordingReader& reader, GpxWriter& writer,
                                 std::vector<uint8_t>& buffer) {
    std::string sentence;
    return ForEachSample(reader, buffer, [&](const Sample& sample) {
        if (sample.kind != SampleKind::Text) {
            return;
        }
        // The sample is bytes with a length; the copy gives the terminated string that
        // GpxPointFromSentence takes. The one string is reused for all samples.
        sentence.assign(reinterpret_cast<const char*>(sample.bytes.data()), sample.bytes.size());
        // In a sentence without a checksum, the line end would otherwise count as part of the last
        // field.
        while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) {
            sentence.pop_back();
        }
        if (const auto point = GpxPointFromSentence(sentence.c_str())) {
            writer.AddPoint(*point);
        }
    });
}

}  // namespace

GpxResult WriteRecordingGpx(const char* path, std::FILE* out) {
    const std::string paths[] = {path};
    return WriteTripGpx(paths, out);
}

GpxResult WriteTripGpx(std::span<const std::string> paths, std::FILE* out, size_t* failed) {
    // `failed` is left untouched here, since no file is to blame.
    if (paths.empty()) {
        return GpxResult::CannotOpen;
    }
    // Every file is opened once before the document starts, so a missing one leaves no half
    // document behind; each is opened again when its segment is written.
    for (size_t i = 0; i < paths.size(); ++i) {
        RecordingReader reader;
        ChannelInfo channels;
        if (reader.OpenRecordingFile(paths[i].c_str(), channels) != 1) {
            if (failed) {
                *failed = i;
            }
            return GpxResult::CannotOpen;
        }
    }
    std::string name(FileName(paths.front()));
    if (paths.size() > 1) {
        name += " - ";
        name += FileName(paths.back());
    }
    GpxWriter writer(out);
    writer.Begin(name);
    // One buffer serves all recordings in turn.
    std::vector<uint8_t> buffer(kSampleBufferBytes);
    GpxResult result = GpxResult::Ok;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Begin has already opened the first segment, so three files need two calls. The call
        // comes before the file is opened, so a file that fails still has its own segment.
        if (i > 0) {
            writer.NextSegment();
        }
        RecordingReader reader;
        ChannelInfo channels;
        // A file that passed the first check can still fail now; as the document has begun, that
        // counts as ReadFailed.
        const bool opened = reader.OpenRecordingFile(paths[i].c_str(), channels) == 1;
        if (!opened || WriteRecordingPoints(reader, writer, buffer) != DemuxStatus::EndOfFile) {
            // `result` is still Ok only at the first failure, so later ones do not overwrite the
            // index; it must be set after this test.
            if (result == GpxResult::Ok && failed) {
                *failed = i;
            }
            result = GpxResult::ReadFailed;
        }
    }
    writer.End();
    return result;
}

}  // namespace kestro
