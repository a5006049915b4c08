// Fuzz target: the RMC sentence parser over arbitrary bytes.
//
// The input becomes one NUL-terminated sentence in a heap block of exactly its size, so
// AddressSanitizer sees any read past the terminator. Besides not crashing, the parser must
// keep these promises:
// - text that does not begin with "$GPRMC" or "$GNRMC" leaves the fix untouched;
// - the parser reads the sentence only up to its terminator (bytes after it change nothing);
// - the fix depends on the text alone (parsing twice into fresh fixes gives the same fields);
// - short fields of plain numbers give finite values (only an "inf"/"nan" field, an
//   exponent or a number beyond single precision may give another).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "telemetry/nmea.h"

namespace {

bool SameFix(const kestro::PositionFix& a, const kestro::PositionFix& b) {
    // Bit patterns, so that NaN fields compare equal to themselves.
    return a.status == b.status && a.lat_hemisphere == b.lat_hemisphere &&
           a.lon_hemisphere == b.lon_hemisphere &&
           std::memcmp(&a.latitude, &b.latitude, sizeof(float)) == 0 &&
           std::memcmp(&a.longitude, &b.longitude, sizeof(float)) == 0 &&
           std::memcmp(&a.speed_kmh, &b.speed_kmh, sizeof(float)) == 0 &&
           std::memcmp(&a.course, &b.course, sizeof(float)) == 0;
}

// Whether every field of the sentence is short (at most 30 characters, so below 1e30 and
// well inside single precision after the knots conversion) and made of digits, '.', '+', '-'
// and the letters A, V, S, W only: no exponent, hexadecimal, "inf" or "nan" can form.
bool PlainShortFields(const char* text) {
    int fieldLength = 0;
    for (const char* p = text + 6; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ',') {
            fieldLength = 0;
            continue;
        }
        if (++fieldLength > 30) {
            return false;
        }
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'A' || c == 'V' ||
              c == 'S' || c == 'W')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sentence ends at the first NUL of the input or at its end.
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), data, length);
    text[length] = '\0';

    kestro::PositionFix fix;
    if (kestro::ParseRmcSentence(text.get(), fix) != 0) {
        std::abort();
    }

    const bool accepted = length >= 7 && (std::strncmp(text.get(), "$GPRMC", 6) == 0 ||
                                          std::strncmp(text.get(), "$GNRMC", 6) == 0);
    if (!accepted && !SameFix(fix, kestro::PositionFix{})) {
        std::abort();
    }

    // The same sentence followed by other bytes after its terminator parses alike.
    auto padded = std::make_unique<char[]>(length + 2 + 64);
    std::memcpy(padded.get(), text.get(), length + 1);
    std::memset(padded.get() + length + 1, ',', 64);
    padded[length + 1 + 64] = '\0';
    kestro::PositionFix again;
    kestro::ParseRmcSentence(padded.get(), again);
    if (!SameFix(fix, again)) {
        std::abort();
    }

    // Plain numbers give finite values, whatever the status.
    if (accepted && PlainShortFields(text.get())) {
        if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) ||
            !std::isfinite(fix.speed_kmh) || !std::isfinite(fix.course)) {
            std::abort();
        }
    }
    return 0;
}
