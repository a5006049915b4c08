// Fuzz target: the card list's row title over arbitrary entry names.
//
// The input fills the 40-character name field of a RecordingEntry, with or without a
// terminator (a name of exactly 40 characters has none), so AddressSanitizer sees a read
// past the field. The title must be the name's date part with its two slashes, two spaces
// and the time part with its two colons, made only of the name's own characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestro::RecordingEntry entry;
    std::memcpy(entry.name, data, size < sizeof entry.name ? size : sizeof entry.name);
    const std::string_view name(entry.name, strnlen(entry.name, sizeof entry.name));

    const std::string title = kestro::FormatEntryTitle(entry);

    const size_t dateLength = name.size() < 8 ? name.size() : 8;
    const size_t timeLength = name.size() < 10 ? 0 : (name.size() - 9 < 6 ? name.size() - 9 : 6);
    if (title.size() != dateLength + 2 + 2 + 2 + timeLength) {
        std::abort();
    }
    const size_t separator = dateLength + 2;  // the date part with its two slashes
    if (title.compare(separator, 2, "  ") != 0) {
        std::abort();
    }
    const std::string_view date = std::string_view(title).substr(0, separator);
    const std::string_view time = std::string_view(title).substr(separator + 2);
    // Without the inserted marks the parts are the name's own characters. A name that holds
    // '/' or ':' itself cannot be told apart this way; its length check above still holds.
    if (name.find_first_of("/:") == std::string_view::npos) {
        const auto without = [](std::string_view text, char mark) {
            std::string rest;
            for (const char c : text) {
                if (c != mark) {
                    rest += c;
                }
            }
            return rest;
        };
        if (without(date, '/') != name.substr(0, dateLength) ||
            without(time, ':') != name.substr(name.size() < 10 ? name.size() : 9, timeLength)) {
            std::abort();
        }
    }
    // A name of the camera's form (date, '_', time and more) puts the marks in place.
    if (name.size() >= 15 &&
        (date[4] != '/' || date[7] != '/' || time[2] != ':' || time[5] != ':')) {
        std::abort();
    }
    return 0;
}
