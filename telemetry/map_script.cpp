#include "telemetry/map_script.h"

namespace kestro {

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
