// The window's typeface: "Tahoma", falling back to "DejaVu Sans" and, for Korean glyphs,
// "Noto Sans CJK KR". Sizes are fixed in pixels so the layout does not depend on the
// screen's dots per inch.
#pragma once

#include <QFont>

namespace kestro {

// Pixels of a point size at 96 dots per inch, rounded (8 pt -> 11 px, 10 pt -> 13 px).
constexpr int PixelsForPoints(int points) {
    return (points * 96 + 36) / 72;
}

// `pixelHeight` is the character height; `weight` as QFont (QFont::Black for "heavy").
QFont TahomaFont(int pixelHeight, QFont::Weight weight = QFont::Normal);

inline QFont TahomaPointFont(int points, QFont::Weight weight = QFont::Normal) {
    return TahomaFont(PixelsForPoints(points), weight);
}

}  // namespace kestro
