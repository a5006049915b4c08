// The picture every generated recording shows, so pixel tests can tell channels, frames and
// mirroring apart after decoding.
//
// Pictures are YUV 4:2:0, 8 bit, limited range, BT.601 colours. All areas start on even rows
// and columns and have even sides, so each area's chroma is exactly its colour.
//
//   columns [0, split)      the channel's colour (split = width / 2 rounded down to even)
//   columns [split, width)  mid-grey with
//     - a black square, vertically centred, whose left edge is split + 2 * (frame % period):
//       it moves two columns to the right every frame and jumps back at the end of its travel;
//     - a row of kFrameNumberBits blocks at rows [block, 2 * block): block b (0 = least
//       significant bit of the frame number, modulo 2^16) covers columns
//       [split + (b + 1) * block, split + (b + 2) * block) and is white when its bit is set,
//       grey otherwise.
// The frame number is the index of the picture within its recording, starting at 0.
//
// After lossy coding compare with a tolerance of a few levels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kestro::cardgen {

struct YuvColour {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// Left half of channel c is kChannelColours[c].
inline constexpr YuvColour kChannelColours[4] = {
    {81, 90, 240},   // channel 0: red
    {145, 54, 34},   // channel 1: green
    {41, 240, 110},  // channel 2: blue
    {210, 16, 146},  // channel 3: yellow
};
inline constexpr YuvColour kBackgroundColour = {128, 128, 128};  // right half, mid-grey
inline constexpr YuvColour kBoxColour = {16, 128, 128};          // moving square, black
inline constexpr YuvColour kBitColour = {235, 128, 128};         // set frame-number bit, white
inline constexpr int kFrameNumberBits = 16;

// Smallest picture the pattern fits in.
inline constexpr int kMinPatternWidth = 80;
inline constexpr int kMinPatternHeight = 32;

struct PatternGeometry {
    int split = 0;      // first column of the right half
    int block = 0;      // side of one frame-number block
    int boxSide = 0;    // side of the moving square
    int boxTop = 0;     // first row of the moving square
    int boxPeriod = 0;  // frames until the square is back at its first position
};

// width and height even, at least kMinPatternWidth x kMinPatternHeight.
constexpr PatternGeometry GetPatternGeometry(int width, int height) {
    PatternGeometry g;
    g.split = (width / 2) & ~1;
    const int right = width - g.split;
    g.block = std::max(2, std::min(right / (kFrameNumberBits + 2), height / 8) & ~1);
    g.boxSide = std::max(2, std::min(height / 4, right / 2) & ~1);
    g.boxTop = ((height - g.boxSide) / 2) & ~1;
    g.boxPeriod = (right - g.boxSide) / 2 + 1;
    return g;
}

constexpr int BoxLeft(const PatternGeometry& g, int frame) {
    return g.split + 2 * (frame % g.boxPeriod);
}

constexpr int FrameBitLeft(const PatternGeometry& g, int bit) {
    return g.split + (bit + 1) * g.block;
}

// Draws the picture of `frame` of `channel` (0..3) into three planes.
void DrawTestPattern(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride,
                     int width, int height, int channel, int frame);

}  // namespace kestro::cardgen
