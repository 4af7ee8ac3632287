/*
 * Answers questions about ink around a pixel by stepping through a byte image until a
 * bounds-checked lookup reads background, and builds spur removal and thinning on those answers.
 * Usable tests the record before Ink reads it, and Ink deals with the edges. Spur tests compare
 * longest lines, each the sum of two opposite runs, while thinning combines neighbour and
 * transition counts. Both cleaners write into a clone that goes back to the caller, and the class
 * keeps no state between calls.
 */
#include "ocr/features/ImageProcessor.h"

#include <algorithm>
#include <vector>

namespace {

// Run directions 1..8 as (dx, dy).
constexpr NeighbourOffset kRunSteps[9] = {{0, 0},  {1, 0},  {1, 1},   {0, 1}, {-1, 1},
                                          {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool Ink(const OcrRecord* image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image->cols && y < image->rows &&
           image->As<uint8_t>()[size_t(y) * image->cols + x] != 0;
}

bool Usable(const OcrRecord* image)
{
    return image && image->type == kRecordBytes;
}

} // namespace

int CImageProcessor::RunLength(const OcrRecord* image, int x, int y, int direction) const
{
    if (direction < 1 || direction > 8 || !Usable(image))
        return -1;
    const NeighbourOffset step = kRunSteps[direction];
    int n = 0;
    // The start pixel is neither tested nor counted: in a row of 5 ink pixels, x = 1 gives 3 to
    // the east and 1 to the west.
    for (int cx = x + step.dx, cy = y + step.dy; Ink(image, cx, cy); cx += step.dx, cy += step.dy)
        ++n;
    return n;
}

int CImageProcessor::LongestLine(const OcrRecord* image, int x, int y) const
{
    int longest = 0;
    // Directions d and d + 4 are opposite entries of kRunSteps. An unusable image gives -1 + -1 =
    // -2 for each line, which the initial 0 outweighs.
    for (int d = 1; d <= 4; ++d)
        longest = std::max(longest, RunLength(image, x, y, d) + RunLength(image, x, y, d + 4));
    return longest;
}

int CImageProcessor::CountNeighbours(const OcrRecord* image, int x, int y) const
{
    if (!Usable(image))
        return 0;
    int n = 0;
    for (const NeighbourOffset& o : NeighbourOffsets)
        n += Ink(image, x + o.dx, y + o.dy) ? 1 : 0;
    return n;
}

int CImageProcessor::CountTransitions(const OcrRecord* image, int x, int y) const
{
    if (!Usable(image))
        return 0;
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        // The modulus pairs NW with N and so closes the ring. A full ring and an empty one both
        // give 0.
        const NeighbourOffset a = NeighbourOffsets[i], b = NeighbourOffsets[(i + 1) % 8];
        n += !Ink(image, x + a.dx, y + a.dy) && Ink(image, x + b.dx, y + b.dy) ? 1 : 0;
    }
    return n;
}

bool CImageProcessor::IsSpurPixel(const OcrRecord* image, int x, int y) const
{
    if (!Usable(image) || x < 1 || x > image->cols - 2 || y < 1 || y > image->rows - 2)
        return false;
    const auto at = [&](int dx, int dy) { return Ink(image, x + dx, y + dy); };
    const bool n = at(0, -1), ne = at(1, -1), e = at(1, 0), se = at(1, 1), s = at(0, 1), sw = at(-1, 1),
               w = at(-1, 0), nw = at(-1, -1);
    // The comparison is strict so that stroke ends survive: the tip of a 5-pixel vertical stroke
    // has 4, its neighbour 1 + 3 = 4. A bump on the middle of a 7-pixel bar has 1 against 3 + 3 =
    // 6 and is a spur.
    const auto longer = [&](int dx, int dy) { return LongestLine(image, x + dx, y + dy) > LongestLine(image, x, y); };
    // The two diagonals next to the inked side, here SE and SW, may be either; the other five
    // neighbours must be background.
    if (!w && !nw && !n && !ne && !e && s)
        return longer(0, 1);
    if (!w && !sw && !s && !se && !e && n)
        return longer(0, -1);
    if (!n && !nw && !w && !sw && !s && e)
        return longer(1, 0);
    if (!n && !ne && !e && !se && !s && w)
        return longer(-1, 0);
    return false;
}

OcrRecord* CImageProcessor::RemoveSpurs(const OcrRecord* image) const
{
    OcrRecord* copy = CloneRecord(image);
    if (!copy || !Usable(image) || image->rows < 3 || image->cols < 3)
        return copy;
    uint8_t* out = copy->As<uint8_t>();
    for (int y = 1; y <= image->rows - 2; ++y) {
        for (int x = 1; x <= image->cols - 2; ++x) {
            uint8_t& p = out[size_t(y) * image->cols + x];
            if (p && IsSpurPixel(image, x, y))
                p = 0;
        }
    }
    return copy;
}

OcrRecord* CImageProcessor::Thin(const OcrRecord* image) const
{
    OcrRecord* work = CloneRecord(image);
    // Width needs no test here: below 3 columns the inner loop has no x to visit, so nothing is
    // marked.
    if (!work || !Usable(image) || image->rows < 3)
        return work;
    const int rows = image->rows, cols = image->cols;
    uint8_t* w = work->As<uint8_t>();
    const auto p = [&](int x, int y, int dx, int dy) { return Ink(image, x + dx, y + dy); };
    std::vector<size_t> marked;
    // One pass: marks every interior ink pixel of work that passes the
    // neighbour and transition tests and the pass's diagonal test on the
    // input, then clears them. The number cleared.
    const auto pass = [&](bool first) {
        marked.clear();
        for (int y = 1; y <= rows - 2; ++y) {
            for (int x = 1; x <= cols - 2; ++x) {
                if (!w[size_t(y) * cols + x])
                    continue;
                const int neighbours = CountNeighbours(work, x, y);
                // Fewer than 3 neighbours would wear down stroke ends, more than 6 would open
                // holes inside thick ink, and more than one transition means that the pixel may
                // join separate parts.
                if (neighbours < 3 || neighbours > 6 || CountTransitions(work, x, y) != 1)
                    continue;
                // The first pass holds when SE or SW is background, or when NE and NW both are;
                // the second pass swaps the upper and lower pairs.
                const bool ok = first ? (!p(x, y, 1, -1) || !p(x, y, 1, 1) || !p(x, y, -1, 1)) &&
                                            (!p(x, y, -1, -1) || !p(x, y, 1, 1) || !p(x, y, -1, 1))
                                      : (!p(x, y, 1, 1) || !p(x, y, 1, -1) || !p(x, y, -1, -1)) &&
                                            (!p(x, y, -1, 1) || !p(x, y, 1, -1) || !p(x, y, -1, -1));
                if (ok)
                    marked.push_back(size_t(y) * cols + x);
            }
        }
        // Clearing waits until the scan is over, so the counts taken from work don't depend on the
        // scan order.
        for (size_t i : marked)
            w[i] = 0;
        return marked.size();
    };
    while (true) {
        pass(true);
        // A further round follows only if the second pass cleared at least one pixel, so the loop
        // must end.
        if (pass(false) == 0)
            break;
    }
    return work;
}
