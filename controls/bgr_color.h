// Colours are written 0xBBGGRR (blue in the high byte, red in the low byte), as in the
// design tables; this is the one conversion to Qt's colours.
#pragma once

#include <QColor>
#include <QRgb>

#include <cstdint>

namespace kestro {

constexpr QRgb RgbFromBgr(uint32_t bgr) {
    return qRgb(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                static_cast<int>((bgr >> 16) & 0xFFu));
}

inline QColor ColorFromBgr(uint32_t bgr) {
    return QColor::fromRgb(RgbFromBgr(bgr));
}

// Pixels of this colour in a picture are transparent (0xFF00FF, the same in both orders).
inline constexpr uint32_t kTransparentBgr = 0xFF00FF;

}  // namespace kestro
