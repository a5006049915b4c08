/*
 * Builds the one-line text forms of samples: a kind word, then the values separated by single
 * spaces. Only the text line carries raw bytes, so it passes them through EscapeText, which keeps
 * line breaks and non-ASCII bytes out of the result.
 */
#include "media/sample_text.h"

#include <charconv>
#include <cstdio>

namespace kestro {

std::string EscapeText(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (uint8_t c : bytes) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Bytes of a multi-byte character are escaped one by one, so the output is plain
                // ASCII.
                if (c < 0x20 || c >= 0x7F) {
                    // Backslash, x, two digits and the terminating zero fill the five bytes
                    // exactly.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string FormatVideoLine(int channel, int key, uint32_t size) {
    return "video " + std::to_string(channel) + ' ' + std::to_string(key) + ' ' +
           std::to_string(size);
}

std::string FormatAudioLine(uint32_t size) {
    return "audio " + std::to_string(size);
}

std::string FormatSensor3Line(const int32_t axes[3]) {
    return "sensor " + std::to_string(axes[0]) + ' ' + std::to_string(axes[1]) + ' ' +
           std::to_string(axes[2]);
}

std::string FormatSensor6Line(const float values[6]) {
    std::string out = "sensor6";
    for (int i = 0; i < 6; ++i) {
        // Nine significant digits are enough to tell any two floats apart: 0.1f prints as
        // 0.100000001. Long results such as -1.17549435e-38 fit the buffer with room to spare.
        char buf[32];
        // Same digits as "%.9g", but never a locale's decimal comma.
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(values[i]),
                                 std::chars_format::general, 9);
        out += ' ';
        out.append(buf, res.ptr);
    }
    return out;
}

std::string FormatTextLine(std::span<const uint8_t> bytes) {
    return "text " + EscapeText(bytes);
}

}  // namespace kestro
