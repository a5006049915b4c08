/*
 * Builds the JavaScript calls that the program runs in the map page, and picks the page file and
 * the zoom button under a click. The script builders return finished text and run nothing
 * themselves. Those that take data check it first and return an empty string when it does not fit,
 * so a caller has to treat empty as nothing to run. Numbers are written without locale or
 * exponent, so a decimal comma can never split one value into two.
 */
#include "telemetry/map_script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kestro {

namespace {

void AppendNumber(std::string& text, float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    text.append(buffer, result.ptr);
}

void AppendIndexList(std::string& text, std::span<const int> indices) {
    text += '[';
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(indices[i]);
    }
    text += ']';
}

bool IsMapPosition(const RoutePoint& point) {
    return std::isfinite(point.latitude) && std::isfinite(point.longitude) &&
           std::fabs(point.latitude) <= 90.0f && std::fabs(point.longitude) <= 180.0f;
}

}  // namespace

// One bad point empties the whole script, unlike MapRoutesScript, which leaves such points out. A
// single point 37.5, 127 at 60 km/h gives "SetRoute([[37.5,127,60]])"; no points give
// "SetRoute([])".
std::string MapRouteScript(std::span<const RoutePoint> points) {
    std::string script = "SetRoute([";
    for (size_t i = 0; i < points.size(); ++i) {
        const RoutePoint& point = points[i];
        if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude) ||
            !std::isfinite(point.speedKmh) || std::fabs(point.latitude) > 90.0f ||
            std::fabs(point.longitude) > 180.0f || point.speedKmh < 0.0f) {
            return {};
        }
        if (i > 0) {
            script += ',';
        }
        script += '[';
        AppendNumber(script, point.latitude);
        script += ',';
        AppendNumber(script, point.longitude);
        script += ',';
        AppendNumber(script, point.speedKmh);
        script += ']';
    }
    script += "])";
    return script;
}

std::string MapRoutesScript(std::span<const MapTrip> trips, std::span<const MapTripPoint> events,
                            bool fit) {
    // Each trip's id to its points, for the marks; a repeated id would make a click ambiguous.
    std::unordered_map<int, const std::vector<RoutePoint>*> pointsOfTrip;
    // All trips and events are checked before any text is built. The map holds pointers into
    // `trips`, which stay good because the span is not changed during the call.
    pointsOfTrip.reserve(trips.size());
    size_t pointCount = 0;
    for (const MapTrip& trip : trips) {
        // The size limit lets every point index fit an int, as the casts below need. emplace
        // reports false for an id already present.
        if (trip.id < 0 ||
            trip.points.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
            !pointsOfTrip.emplace(trip.id, &trip.points).second) {
            return {};
        }
        pointCount += trip.points.size();
    }
    for (const MapTripPoint& event : events) {
        const auto found = pointsOfTrip.find(event.tripId);
        // The sign is tested first: cast to size_t, a negative index would turn into a huge one.
        if (event.pointIndex < 0 || found == pointsOfTrip.end() ||
            static_cast<size_t>(event.pointIndex) >= found->second->size()) {
            return {};
        }
    }

    std::string script;
    // Only an estimate to save reallocations; the string still grows when the text is longer.
    script.reserve(32 + pointCount * 20 + events.size() * 16);
    script += "SetRoutes([";
    bool firstTrip = true;
    std::vector<int> keptIndices;
    for (const MapTrip& trip : trips) {
        keptIndices.clear();
        for (size_t i = 0; i < trip.points.size(); ++i) {
            if (IsMapPosition(trip.points[i])) {
                keptIndices.push_back(static_cast<int>(i));
            }
        }
        // A trip with no usable position is left out altogether, and its events drop out below for
        // the same reason.
        if (keptIndices.empty()) {
            continue;
        }
        if (!firstTrip) {
            script += ',';
        }
        // A flag rather than the loop position decides on commas, since leading trips may have
        // been skipped.
        firstTrip = false;
        script += '[';
        script += std::to_string(trip.id);
        script += ",[";
        for (size_t k = 0; k < keptIndices.size(); ++k) {
            const RoutePoint& point = trip.points[static_cast<size_t>(keptIndices[k])];
            if (k > 0) {
                script += ',';
            }
            AppendNumber(script, point.latitude);
            script += ',';
            AppendNumber(script, point.longitude);
        }
        script += ']';
        // The index list lets the page map its points back to the program's. Trip 3 with its
        // middle point of three unusable gives [3,[lat0,lon0,lat2,lon2],[0,2]]; with all points
        // kept, position and index agree and the list is omitted.
        if (keptIndices.size() < trip.points.size()) {
            script += ',';
            AppendIndexList(script, keptIndices);
        }
        script += ']';
    }
    script += "],[";
    bool firstEvent = true;
    for (const MapTripPoint& event : events) {
        // The lookup needs no check: the loop over events above has already proved the id and the
        // index.
        const std::vector<RoutePoint>& points = *pointsOfTrip.find(event.tripId)->second;
        if (!IsMapPosition(points[static_cast<size_t>(event.pointIndex)])) {
            continue;  // the point is not on the map
        }
        if (!firstEvent) {
            script += ',';
        }
        firstEvent = false;
        script += '[';
        script += std::to_string(event.tripId);
        script += ',';
        script += std::to_string(event.pointIndex);
        script += ']';
    }
    script += fit ? "],true)" : "],false)";
    return script;
}

std::string MapClearRoutesScript() {
    return "ClearRoutes()";
}

std::string MapRouteEventsScript(std::span<const int> fixIndices) {
    for (const int index : fixIndices) {
        if (index < 0) {
            return {};
        }
    }
    // An empty list is valid and gives "MarkRouteEvents([])".
    std::string script = "MarkRouteEvents(";
    AppendIndexList(script, fixIndices);
    script += ')';
    return script;
}

std::string MapRouteFixScript(int fixIndex) {
    if (fixIndex < 0) {
        return {};
    }
    return "ShowRouteFix(" + std::to_string(fixIndex) + ")";
}

// Accepts an optional minus, digits, and optionally a point with more digits: "-12.5" passes,
// while "+1", ".5", "5." and "1e3" do not.
bool IsScriptNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // Moves the shared position `i` past a run of digits and tells whether there was at least one.
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i > start;
    };
    if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

std::string MapScriptText(std::string_view first, std::string_view second) {
    // Both texts go unescaped inside a quoted JavaScript string, so this test is what keeps a
    // quote or backslash from breaking it. "37.5" and "127" give "MessageReceived('37.5,127')".
    if (!IsScriptNumber(first) || !IsScriptNumber(second)) {
        return {};
    }
    std::string script = "MessageReceived('";
    script.append(first);
    script += ',';
    script.append(second);
    script += "')";
    return script;
}

const char* MapPageFile(UiLanguage language) {
    switch (language) {
        case kLanguageKorean:
            return "map/map2ko.html";
        case kLanguageJapanese:
            return "map/map2jp.html";
        // Every other language gets the English page, so the result is never null.
        default:
            return "map/map2en.html";
    }
}

MapClick MapClickAction(const ClientRect& client, int x, int y) {
    if (!(x > client.right - 23 && x > client.right - 5)) {
        return MapClick::None;
    }
    // The bounds are exclusive: with client.top 0, rows 186 to 202 belong to zoom in and 205 to
    // 221 to zoom out, while 203 and 204 belong to neither.
    if (client.top + 185 < y && y < client.top + 203) {
        return MapClick::ZoomIn;
    }
    if (client.top + 204 < y && y < client.top + 222) {
        return MapClick::ZoomOut;
    }
    return MapClick::None;
}

}  // namespace kestro
