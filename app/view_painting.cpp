/*
 * Draws the flat bands and thin lines behind the main window's controls, and looks up the colours
 * and font size of a control by its id. The painting measures from the right and bottom edges, as
 * the layout does, so its 240 and 130 pixel offsets have to change together with the layout's. The
 * two lookups are plain switches without state, whose default tells the caller to leave the
 * control alone.
 */
#include "app/view_painting.h"

#include <QPainter>

#include "app/control_ids.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "controls/bgr_color.h"
#include "media/engine_messages.h"

namespace kestro {

void PaintViewBackground(QPainter& painter, QSize client) {
    const int w = client.width();
    const int b = client.height();
    painter.fillRect(QRect(0, 0, w, b), ColorFromBgr(bgr::kBackground));
    painter.fillRect(QRect(0, b - 130, w, 130), ColorFromBgr(bgr::kBottomBand));
    // The fills overlap and the later one wins: the column covers the right end of the bottom band
    // in windows lower than 710 pixels, and the header covers the top 30 pixels of the column.
    painter.fillRect(QRect(w - 240, 0, 240, 580), ColorFromBgr(bgr::kRightColumn));
    painter.fillRect(QRect(w - 240, 0, 240, 30), ColorFromBgr(bgr::kColumnHeader));

    // Lines from the first point up to (not including) the second.
    const auto line = [&painter](int x1, int y1, int x2, int y2) {
        // QPainter draws the end point as well, so one pixel is taken off the end. This works for
        // vertical and horizontal lines only.
        if (x1 == x2) {
            painter.drawLine(x1, y1, x2, y2 - 1);
        } else {
            painter.drawLine(x1, y1, x2 - 1, y2);
        }
    };
    const QPen saved = painter.pen();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A pen of width 0 is cosmetic: one pixel wide whatever the painter's scale.
    painter.setPen(QPen(ColorFromBgr(bgr::kSeparator), 0));
    line(124, b - 130, 124, b - 70);
    line(w - 340, b - 130, w - 340, b - 70);
    line(125, b - 70, w - 240, b - 70);
    line(0, b - 41, w - 240, b - 41);
    line(w - 370, b - 130, w - 370, b - 70);
    painter.setPen(QPen(ColorFromBgr(bgr::kGuide), 0));
    line(125, b - 100, w - 370, b - 100);
    // Only the pen is put back; antialiasing stays off on the caller's painter.
    painter.setPen(saved);
}

std::optional<ControlColors> ColorsForControl(ControlId id) {
    switch (id) {
        case ControlId::Title:
            return ControlColors{0x969696, bgr::kTitle, false};
        case ControlId::Elapsed:
        case ControlId::Duration:
            return ControlColors{0x797979, bgr::kBottomBand, false};
        case ControlId::SpeedValue:
            return ControlColors{0x969696, bgr::kBottomBand, false};
        case ControlId::PlaySpeed:
        case ControlId::Zoom:
        case ControlId::Codec:
        case ControlId::DecodeMode:  // sits in the same row as the codec label, coloured alike
            return ControlColors{0x797979, bgr::kSlider, false};
        case ControlId::GraphScale:
            return ControlColors{0x414141, bgr::kBottomBand, false};
        case ControlId::GX:
            return ControlColors{0x6FC081, bgr::kBottomBand, false};
        case ControlId::GY:
            return ControlColors{0x704125, bgr::kBottomBand, false};
        case ControlId::GZ:
            return ControlColors{0x1B1B75, bgr::kBottomBand, false};
        case ControlId::Volume:
            // No text colour here means that the text is left as it is while the brush still
            // applies; the default below returns no colours at all.
            return ControlColors{std::nullopt, bgr::kSlider, true};
        case ControlId::Seek:
            return ControlColors{std::nullopt, bgr::kBottomBand, true};
        default:
            return std::nullopt;
    }
}

// Covers a different set from ColorsForControl: the tab control has a size but no colours, the
// sliders have colours but no size. A new label needs an entry in both.
int FontPointsForControl(ControlId id) {
    switch (id) {
        case ControlId::Tab:
            return 11;
        case ControlId::Title:
        case ControlId::Elapsed:
        case ControlId::Duration:
        case ControlId::PlaySpeed:
        case ControlId::Zoom:
        case ControlId::DecodeMode:
        case ControlId::Codec:
            return 10;
        case ControlId::SpeedValue:
            return 24;
        case ControlId::GraphScale:
        case ControlId::GX:
        case ControlId::GY:
        case ControlId::GZ:
            return 8;
        default:
            return 0;
    }
}

}  // namespace kestro
