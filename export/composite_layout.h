// Where each channel goes in a composite picture, and where the overlay band lies.
//
// Grid: the 2 x 2 panes of the viewer (pane 0 top left, 1 top right, 2 bottom left, 3 bottom
// right), channel c in pane kChannelPane[c]; panes of channels not chosen stay black. Side:
// the chosen channels left to right in equal cells. Single: the first chosen channel fills
// the picture. Every channel keeps its shape: it is scaled to the largest rectangle of its
// aspect ratio that fits its cell, centred, with black bars around. All rectangles have even
// positions and sizes (4:2:0 chroma).
#pragma once

#include <vector>

#include "export/export_request.h"

namespace kestro {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct CompositeCell {
    int channel = 0;
    PixelRect cell;     // the channel's share of the picture
    PixelRect picture;  // where its scaled picture goes, inside `cell`
};

struct CompositeLayout {
    int width = 0;
    int height = 0;
    std::vector<CompositeCell> cells;  // one per channel shown, in channel order
};

struct SourceSize {
    int width = 0;
    int height = 0;
};

// The layout for `channels` (channel order) whose pictures have `sizes[c]`. `width` x
// `height` 0 x 0 is "source": each cell at the size of the largest chosen channel (grid 2W x
// 2H, side nW x H, single W x H). False when a size is unusable.
bool MakeCompositeLayout(ExportLayout layout, const std::vector<int>& channels,
                         const SourceSize sizes[4], int width, int height, CompositeLayout& out);

// The largest rectangle of `source`'s shape inside `cell`, centred, even-aligned.
PixelRect FitPicture(const PixelRect& cell, SourceSize source);

// The overlay band of a picture of `width` x `height`: the full width along the bottom edge,
// a twentieth of the height (at least 24 pixels), even-aligned.
PixelRect OverlayBand(int width, int height);

}  // namespace kestro
