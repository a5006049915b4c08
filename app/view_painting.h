// The main window's own drawing: the background bands and separator lines, and the
// colours its labels and sliders are given.
#pragma once

#include <QSize>

#include <cstdint>
#include <optional>

#include "app/control_ids.h"

class QPainter;

namespace kestro {

// Colours of the design (0xBBGGRR).
namespace bgr {
inline constexpr uint32_t kBackground = 0x292929;
inline constexpr uint32_t kBottomBand = 0x171717;  // also the bar brush
inline constexpr uint32_t kRightColumn = 0x111111;
inline constexpr uint32_t kColumnHeader = 0x1E1E1E;
inline constexpr uint32_t kTitle = 0x313131;   // title brush, dialog boxes
inline constexpr uint32_t kSlider = 0x222222;  // slider brush
inline constexpr uint32_t kSeparator = 0x080808;
inline constexpr uint32_t kGuide = 0x414141;
}  // namespace bgr

// Paints the background of a client area of `client`.
void PaintViewBackground(QPainter& painter, QSize client);

// How a control is coloured: text colour (none: unchanged), the brush behind it, and
// whether the control is opaque (sliders) or only its text is drawn over the brush.
struct ControlColors {
    std::optional<uint32_t> text;
    uint32_t brush;
    bool opaque;
};

// The colours of a control of the main window; none for controls that keep their own.
std::optional<ControlColors> ColorsForControl(ControlId id);

// The font size (points) of a label or the tab control; 0 for other controls.
int FontPointsForControl(ControlId id);

}  // namespace kestro
