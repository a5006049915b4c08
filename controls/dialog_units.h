// Dialog units of the dialog forms ("MS Shell Dlg" 8 pt, base units 6 by 13 pixels) to
// pixels, rounded like the system's own conversion.
#pragma once

namespace kestro {

constexpr int DluToPixelsX(int dlu) {
    return (dlu * 6 + 2) / 4;
}
constexpr int DluToPixelsY(int dlu) {
    return (dlu * 13 + 4) / 8;
}

}  // namespace kestro
