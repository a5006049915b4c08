#include "telemetry/map_script.h"

#include <charconv>
#include <cmath>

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

}  // namespace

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

std::string MapRouteEventsScript(std::span<const int> fixIndices) {
    for (const int index : fixIndices) {
        if (index < 0) {
            return {};
        }
    }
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

bool IsScriptNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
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
        default:
            return "map/map2en.html";
    }
}

MapClick MapClickAction(const ClientRect& client, int x, int y) {
    if (!(x > client.right - 23 && x > client.right - 5)) {
        return MapClick::None;
    }
    if (client.top + 185 < y && y < client.top + 203) {
        return MapClick::ZoomIn;
    }
    if (client.top + 204 < y && y < client.top + 222) {
        return MapClick::ZoomOut;
    }
    return MapClick::None;
}

}  // namespace kestro
