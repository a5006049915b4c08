/*
 * Paints the picture from solid rectangles, back to front: the channel's half, the grey half, then
 * the black square and the white bit blocks on the grey. Each fill writes luma at full size and
 * both chroma planes at half size in each direction, which is why the edges from
 * GetPatternGeometry must be even.
 */
#include "test_pattern.h"

#include <cstddef>
#include <cstring>

namespace kestro::cardgen {

namespace {

struct Planes {
    uint8_t* y;
    int yStride;
    uint8_t* u;
    int uStride;
    uint8_t* v;
    int vStride;
};

// Fills [x0, x1) x [y0, y1); all four even.
void FillRect(const Planes& p, int x0, int y0, int x1, int y1, YuvColour c) {
    for (int row = y0; row < y1; ++row) {
        std::memset(p.y + static_cast<std::ptrdiff_t>(row) * p.yStride + x0, c.y, x1 - x0);
    }
    for (int row = y0 / 2; row < y1 / 2; ++row) {
        std::memset(p.u + static_cast<std::ptrdiff_t>(row) * p.uStride + x0 / 2, c.u,
                    (x1 - x0) / 2);
        std::memset(p.v + static_cast<std::ptrdiff_t>(row) * p.vStride + x0 / 2, c.v,
                    (x1 - x0) / 2);
    }
}

}  // namespace

void DrawTestPattern(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride,
                     int width, int height, int channel, int frame) {
    const Planes p{y, yStride, u, uStride, v, vStride};
    const PatternGeometry g = GetPatternGeometry(width, height);
    FillRect(p, 0, 0, g.split, height, kChannelColours[channel & 3]);
    FillRect(p, g.split, 0, width, height, kBackgroundColour);
    const int boxLeft = BoxLeft(g, frame);
    FillRect(p, boxLeft, g.boxTop, boxLeft + g.boxSide, g.boxTop + g.boxSide, kBoxColour);
    for (int bit = 0; bit < kFrameNumberBits; ++bit) {
        // A clear bit draws nothing and leaves the grey background; frame 5 (binary 101) paints
        // blocks 0 and 2 only.
        if ((frame >> bit) & 1) {
            const int left = FrameBitLeft(g, bit);
            FillRect(p, left, g.block, left + g.block, 2 * g.block, kBitColour);
        }
    }
}

}  // namespace kestro::cardgen
