// An attribute source over a table of paths, for attribute words that real folders on
// this machine cannot carry (a folder with the archive flag, a hidden driving folder).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/file_attributes.h"

namespace kestro::test {

struct FakeAttributes {
    std::map<std::string, uint32_t> words;

    std::optional<FileAttributeData> operator()(const std::string& path) const {
        const auto it = words.find(path);
        if (it == words.end()) {
            return std::nullopt;
        }
        return FileAttributeData{it->second, 0};
    }
};

}  // namespace kestro::test
