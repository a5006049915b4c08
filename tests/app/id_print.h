// Readable GoogleTest output for the window's ids: controls and pictures print as their
// numbers.
#pragma once

#include <ostream>

#include "app/control_ids.h"
#include "resources/picture_ids.h"

namespace kestro {

inline std::ostream& operator<<(std::ostream& os, ControlId id) {
    return os << "control " << ToInt(id);
}
inline std::ostream& operator<<(std::ostream& os, Picture picture) {
    return os << "picture " << PictureNumber(picture);
}

}  // namespace kestro
