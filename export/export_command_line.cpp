/*
 * Turns command-line words into an ExportRequest and formats progress as one line of text.
 * ParseExportArguments walks the words once from left to right, hands numbers and lists to the
 * helpers in the unnamed namespace, and leaves checks that involve several options until the last
 * word is read. It stops at the first bad word with a one-line error; the request then holds
 * whatever was filled in so far, so it is only meaningful after true.
 */
#include "export/export_command_line.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "telemetry/nmea.h"

namespace kestro {

namespace {

// Seconds as "12.5", "100000000000000000000" or "1e20", in no locale. A number too large for
// a double is the largest double (a time past every recording's end, which the export tells
// as such); one too small for it is 0.
bool ParseSeconds(std::string_view text, double& value) {
    // from_chars works on a pointer range, so the view needs no terminating zero. `at` has to
    // reach this end, which refuses trailing text such as "12s".
    const char* end = text.data() + text.size();
    double parsed = 0;
    const auto [at, ec] = std::from_chars(text.data(), end, parsed, std::chars_format::general);
    // An empty text also has `at` equal to `end`, so emptiness is tested before text[0] is read.
    // The minus test refuses "-0" as well as "-1".
    if (at != end || text.empty() || text[0] == '-') {
        return false;
    }
    // The error code is the same for too large and too small. A second reading above 1, as for
    // 1e400, gives DBL_MAX; otherwise, as for 1e-400, the result is 0.
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone then; the C library's reading tells which way.
        parsed = ReadNmeaNumber(std::string(text).c_str()) > 1 ? DBL_MAX : 0.0;
    } else if (ec != std::errc()) {
        return false;
    }
    // from_chars accepts these words as numbers, so they need their own refusal. DBL_MAX from
    // above is finite and passes.
    if (!std::isfinite(parsed)) {
        return false;  // "inf", "nan"
    }
    // Written only on success: a failed parse leaves the caller's value as it was.
    value = parsed;
    return true;
}

// Reads a whole decimal int, minus sign allowed; empty text, trailing text and numbers outside int
// give false. `value` can change even then: "12x" stores 12 before the end test fails.
bool ParseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end;
}

// Splits "a,b,c" (empty items are an error).
bool SplitList(std::string_view text, std::vector<std::string_view>& items) {
    // The caller reuses one vector for several options. The items are views into `text`, valid
    // only as long as the argument's characters are.
    items.clear();
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.empty()) {
            return false;
        }
        items.push_back(item);
        if (comma == std::string_view::npos) {
            return true;
        }
        // Drops the comma too. After "0," the rest is empty, so the next round finds an empty item
        // and refuses the list.
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

bool ParseExportArguments(const std::vector<std::string_view>& arguments, ExportRequest& request,
                          std::string& error) {
    // The speed unit is the one setting carried across the reset; everything else starts from the
    // defaults, even when the caller reuses a request.
    const bool speedInKmh = request.speedInKmh;
    request = ExportRequest{};
    request.speedInKmh = speedInKmh;
    std::vector<std::string_view> items;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // An option that needs a value but is the last word fails this test in its own branch and
        // falls through to the "incomplete argument" error.
        const bool valued = i + 1 < arguments.size();
        // Moves the loop index on, so a branch calls it exactly once and only when `valued` is
        // true; a second call would swallow the next option.
        const auto value = [&]() { return arguments[++i]; };
        if (arg == "--out" && valued) {
            request.target = std::string(value());
        } else if (arg == "--from" && valued) {
            if (!ParseSeconds(value(), request.fromSec)) {
                error = "--from takes seconds, for example 12.5";
                return false;
            }
        } else if (arg == "--to" && valued) {
            if (!ParseSeconds(value(), request.toSec)) {
                error = "--to takes seconds, for example 20";
                return false;
            }
        } else if (arg == "--mode" && valued) {
            const std::string_view mode = value();
            if (mode == "copy") {
                request.mode = ExportMode::Copy;
            } else if (mode == "composite") {
                request.mode = ExportMode::Composite;
            } else {
                error = "--mode is copy or composite";
                return false;
            }
        } else if (arg == "--channels" && valued) {
            // Starts from an empty mask so that a repeated option replaces the earlier one. "0,2"
            // sets bits 1 and 4, giving 5. An empty list is refused, so success never leaves 0,
            // which would mean every channel.
            request.channelMask = 0;
            bool ok = SplitList(value(), items);
            for (const std::string_view item : items) {
                int c = -1;
                ok = ok && ParseInt(item, c) && c >= 0 && c <= 3;
                if (ok) {
                    request.channelMask |= static_cast<uint8_t>(1u << c);
                }
            }
            if (!ok) {
                error = "--channels takes channel numbers 0 to 3, for example 0,1";
                return false;
            }
        } else if (arg == "--layout" && valued) {
            const std::string_view layout = value();
            if (layout == "grid") {
                request.layout = ExportLayout::Grid;
            } else if (layout == "side") {
                request.layout = ExportLayout::Side;
            } else if (layout == "single") {
                request.layout = ExportLayout::Single;
            } else {
                error = "--layout is grid, side or single";
                return false;
            }
        } else if (arg == "--size" && valued) {
            const std::string_view size = value();
            const size_t x = size.find('x');
            if (size == "source") {
                // 0 by 0 stands for the recording's own size, which is why a typed size has to be
                // above zero. Even sides and the upper limit are checked later, in RunExport.
                request.width = request.height = 0;
            } else if (x == std::string_view::npos || !ParseInt(size.substr(0, x), request.width) ||
                       !ParseInt(size.substr(x + 1), request.height) || request.width <= 0 ||
                       request.height <= 0) {
                error = "--size takes WxH, for example 1920x1080, or source";
                return false;
            }
        } else if (arg == "--overlay" && valued) {
            const std::string_view list = value();
            // The list replaces the default overlay instead of adding to it: "speed" alone turns
            // the time off.
            request.overlay = ExportOverlay{false, false, false, false};
            if (list != "none") {
                bool ok = SplitList(list, items);
                for (const std::string_view item : items) {
                    if (item == "time") {
                        request.overlay.time = true;
                    } else if (item == "speed") {
                        request.overlay.speed = true;
                    } else if (item == "g") {
                        request.overlay.gValues = true;
                    } else if (item == "position") {
                        request.overlay.position = true;
                    } else {
                        ok = false;
                    }
                }
                if (!ok) {
                    error = "--overlay takes time,speed,g,position or none";
                    return false;
                }
            }
        } else if (arg == "--no-sound") {
            request.sound = false;
        } else if (arg == "--force") {
            request.replaceExisting = true;
        } else if (!arg.starts_with("--") && request.sourcePath.empty()) {
            // The first word without "--" is the recording. A second one finds sourcePath filled
            // and ends in the error below.
            request.sourcePath = std::string(arg);
        } else {
            error = "unknown or incomplete argument: " + std::string(arg);
            return false;
        }
    }
    if (request.sourcePath.empty()) {
        error = "no recording given";
        return false;
    }
    if (request.target.empty()) {
        error = "--out PATH is missing";
        return false;
    }
    // Compared after the loop because the options may come in either order, and only when both
    // ends are given. Equal times are refused too.
    if (request.fromSec != kRangeOpen && request.toSec != kRangeOpen &&
        request.toSec <= request.fromSec) {
        error = "--to must be after --from";
        return false;
    }
    return true;
}

std::string ExportProgressLine(double fraction, double secondsLeft) {
    // Numbers without the process's locale (the overlay's text renderer sets it).
    char percent[32];
    const auto end =
        std::to_chars(percent, percent + sizeof percent, std::clamp(fraction, 0.0, 1.0) * 100.0,
                      std::chars_format::fixed, 1);
    std::string line = "export " + std::string(percent, end.ptr) + " %";
    // A negative time means no estimate, and the line ends after the percentage. Rounding up shows
    // 0.3 s as 1 s, not 0.
    if (secondsLeft >= 0) {
        line +=
            "  about " + std::to_string(static_cast<long long>(std::ceil(secondsLeft))) + " s left";
    }
    return line;
}

}  // namespace kestro
