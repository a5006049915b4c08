/*
 * Turns a layout choice and the channels' source sizes into pixel rectangles. MakeCompositeLayout
 * first settles the overall picture size, deriving it from the sources when 0 x 0 is given, then
 * cuts it into cells and has FitPicture place each channel's picture inside its cell. OverlayBand
 * works separately, from the picture size alone. Nothing is kept between calls, and Even holds the
 * coordinates to the even grid.
 */
#include "export/composite_layout.h"

#include <algorithm>
#include <cmath>

#include "media/engine_state.h"

namespace kestro {

namespace {

// Clearing the lowest bit rounds down, so 541 becomes 540; callers that must not lose a pixel add
// 1 first.
int Even(int value) {
    return value & ~1;
}

}  // namespace

PixelRect FitPicture(const PixelRect& cell, SourceSize source) {
    if (cell.empty() || source.width <= 0 || source.height <= 0) {
        return cell;
    }
    // Compare cell.width / cell.height with source.width / source.height without rounding.
    const long long wide = static_cast<long long>(cell.width) * source.height;
    const long long tall = static_cast<long long>(cell.height) * source.width;
    int width = cell.width;
    int height = cell.height;
    if (wide > tall) {
        width = Even(static_cast<int>(
            std::lround(static_cast<double>(cell.height) * source.width / source.height)));
    } else if (wide < tall) {
        height = Even(static_cast<int>(
            std::lround(static_cast<double>(cell.width) * source.height / source.width)));
    }
    // A very thin source can round to 0 here; the lower bound keeps two pixels of it.
    width = std::clamp(width, 2, cell.width);
    height = std::clamp(height, 2, cell.height);
    return PixelRect{cell.x + Even((cell.width - width) / 2),
                     cell.y + Even((cell.height - height) / 2), width, height};
}

bool MakeCompositeLayout(ExportLayout layout, const std::vector<int>& channels,
                         const SourceSize sizes[4], int width, int height, CompositeLayout& out) {
    out = CompositeLayout{};
    if (channels.empty()) {
        return false;
    }
    std::vector<int> shown = channels;
    if (layout == ExportLayout::Single) {
        shown.resize(1);
    }
    if (width == 0 && height == 0) {
        // Source: cells as large as the largest channel shown.
        int cellWidth = 0;
        int cellHeight = 0;
        for (const int c : shown) {
            cellWidth = std::max(cellWidth, sizes[c].width);
            cellHeight = std::max(cellHeight, sizes[c].height);
        }
        // Rounds up, so 1919 gives 1920, while 0 stays 0 and is caught by the check below.
        cellWidth = Even(cellWidth + 1);
        cellHeight = Even(cellHeight + 1);
        if (cellWidth <= 0 || cellHeight <= 0) {
            return false;
        }
        switch (layout) {
            case ExportLayout::Grid:
                width = 2 * cellWidth;
                height = 2 * cellHeight;
                break;
            case ExportLayout::Side:
                width = cellWidth * static_cast<int>(shown.size());
                height = cellHeight;
                break;
            case ExportLayout::Single:
                width = cellWidth;
                height = cellHeight;
                break;
        }
    }
    // Also rejects a request with only one side 0, since just 0 x 0 is derived above. On failure
    // `out` stays empty.
    if (width < 16 || height < 16 || width % 2 || height % 2) {
        return false;
    }
    out.width = width;
    out.height = height;
    const int count = static_cast<int>(shown.size());
    for (int i = 0; i < count; ++i) {
        const int c = shown[i];
        PixelRect cell;
        switch (layout) {
            case ExportLayout::Grid: {
                const int pane = kChannelPane[c];
                const int half = Even(width / 2);
                const int halfHeight = Even(height / 2);
                cell = PixelRect{pane % 2 ? half : 0, pane / 2 ? halfHeight : 0,
                                 pane % 2 ? width - half : half,
                                 pane / 2 ? height - halfHeight : halfHeight};
                break;
            }
            case ExportLayout::Side: {
                // Neighbours compute their shared edge with the same formula, so no gap opens:
                // 1000 across three gives 332, 334 and 334.
                const int left = Even(width * i / count);
                const int right = i + 1 == count ? width : Even(width * (i + 1) / count);
                cell = PixelRect{left, 0, right - left, height};
                break;
            }
            case ExportLayout::Single:
                cell = PixelRect{0, 0, width, height};
                break;
        }
        out.cells.push_back({c, cell, FitPicture(cell, sizes[c])});
    }
    return true;
}

PixelRect OverlayBand(int width, int height) {
    // Height 1080 gives 54 and 240 gives the minimum 24; a picture lower than that is covered
    // whole.
    const int bandHeight = std::min(Even(height), Even(std::max(24, height / 20)));
    return PixelRect{0, Even(height - bandHeight), width, bandHeight};
}

}  // namespace kestro
