// Where the main window's controls go for a client size: a pure function of the size and
// the pane shown alone, so it can be checked without a window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <utility>
#include <vector>

#include "app/control_ids.h"

namespace kestro {

// A rectangle by its edges, right and bottom exclusive (the video area and the panes).
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, width(), height()); }
    friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

struct ViewLayout {
    // Control id and its geometry, in the order the layout places them.
    std::vector<std::pair<ControlId, QRect>> controls;
    // Where the map goes (the map view and map dialog).
    QRect mapRect;
    EdgeRect videoArea;
    std::array<EdgeRect, 4> paneRect;

    // The geometry of a control; an invalid rectangle when the layout does not place it.
    QRect Geometry(ControlId id) const;
    // Places a control (replacing its geometry, or adding it at the end).
    void SetGeometry(ControlId id, const QRect& rect);
};

// The layout for a client area of `client`; `selectedChannel` is the pane shown alone, or
// -1 when all four are shown. `videoOnly` (the full-screen video area): the video area is
// the whole client area; the other controls keep their places (the view hides them).
ViewLayout ComputeViewLayout(QSize client, int selectedChannel, bool videoOnly = false);

// The bottom-right corner that resizes the window: 50 by 130 pixels, its left and top
// edges never below 1.
QRect ResizeCorner(QSize client);
bool InResizeCorner(QSize client, QPoint point);

// True when a press on the background belongs to the map column (right of width - 240,
// from y = 31 to y = 229).
bool PressGoesToMap(QSize client, QPoint point);

}  // namespace kestro
