/*
 * Draws numbered test pictures and reads the number back from their pixels. SyntheticFrame paints
 * a moving gradient and square, then stamps the index as a row of black and white cells along the
 * top left. ReadFrameIndex samples those cells, so both must agree on cell size, bit order and the
 * minimum picture size.
 */
#include "SyntheticFrames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace probe {
namespace {

constexpr int kPixelsPerStep = 4;  // how far the background and square move a picture

bool CarriesIndex(int width, int height)
{
    return width >= kIndexBits * kIndexCell && height >= kIndexCell;
}

} // namespace

void SyntheticFrame(int width, int height, int64_t n, uint8_t* bgr)
{
    const int shift = static_cast<int>((n * kPixelsPerStep) % width);
    const int side = std::max(2, height / 4);
    // Wraps before the square would leave the row: at 640 x 480 the side is 120, so x runs from 0
    // up to 516 and is back at 0 for n = 130.
    const int squareX = static_cast<int>((n * kPixelsPerStep) % std::max(1, width - side));
    const int squareY = (height - side) / 2;
    // Blue slides along x as a triangle wave (no hard edge where it wraps),
    // green rises down the picture.
    std::vector<uint8_t> blue(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const int phase = (x + shift) % width;
        // For width 640 the ramp climbs to 320 at phase 320, giving blue 255, then falls again
        // towards the wrap.
        const int ramp = phase < width / 2 ? phase : width - phase;
        blue[x] = static_cast<uint8_t>(ramp * 2 * 255 / std::max(1, width));
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgr + static_cast<size_t>(y) * width * 3;
        const uint8_t green = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = blue[x];
            row[3 * x + 1] = green;
            row[3 * x + 2] = 96;
        }
        if (y >= squareY && y < squareY + side)
            std::memset(row + 3 * squareX, 235, static_cast<size_t>(side) * 3);
    }
    // The cells go on last, over gradient and square. Pictures too small for them stay unnumbered.
    if (!CarriesIndex(width, height))
        return;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        // Highest bit first; bits of n above kIndexBits are dropped, so the number repeats after
        // 2^kIndexBits pictures.
        const uint8_t value = ((n >> (kIndexBits - 1 - bit)) & 1) ? 255 : 0;
        for (int y = 0; y < kIndexCell; ++y)
            std::memset(bgr + (static_cast<size_t>(y) * width + bit * kIndexCell) * 3, value, kIndexCell * 3);
    }
}

// Returns -1 when the picture is too small to hold an index. The stride is in bytes and may
// include row padding.
int ReadFrameIndex(const uint8_t* bgr, int width, int height, int stride)
{
    if (!CarriesIndex(width, height))
        return -1;
    int n = 0;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        // The cell's centre lies farthest from edges blurred by compression, and the threshold of
        // 128 tolerates shifted levels.
        const uint8_t* pixel = bgr + static_cast<size_t>(kIndexCell / 2) * stride + (bit * kIndexCell + kIndexCell / 2) * 3;
        const int level = (pixel[0] + pixel[1] + pixel[2]) / 3;
        // Cells ending in 1, 0, 1 after zeros build up 1, 2, 5.
        n = n * 2 + (level >= 128 ? 1 : 0);
    }
    return n;
}

} // namespace probe
