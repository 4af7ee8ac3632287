#pragma once
// Operations on binary character images (type 1: a byte other than 0 is
// ink, x the column, y the row) for the skeleton feature ("CCF"): runs of
// ink in eight directions, neighbour counts, spur removal and thinning.
// Inputs are never changed; returned images are new, owned by the caller.
// Positions outside the image read as background.
#include "ocr/records/OcrRecord.h"

// The eight neighbours as (dx, dy): N, NE, E, SE, S, SW, W, NW.
struct NeighbourOffset {
    int dx, dy;
};
inline constexpr NeighbourOffset NeighbourOffsets[8] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                                        {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

class CImageProcessor {
public:
    virtual ~CImageProcessor() = default;

    // Consecutive ink pixels stepping from (x, y) (not counted) in direction
    // 1 E, 2 SE, 3 S, 4 SW, 5 W, 6 NW, 7 N, 8 NE, up to the first background
    // pixel or the border; -1 for another direction.
    int RunLength(const OcrRecord* image, int x, int y, int direction) const;
    // The longest of the four lines through (x, y): RunLength(d) +
    // RunLength(d + 4), d = 1..4; at least 0.
    int LongestLine(const OcrRecord* image, int x, int y) const;
    // Ink pixels among the eight neighbours inside the image.
    int CountNeighbours(const OcrRecord* image, int x, int y) const;
    // Background-to-ink steps once around the neighbours from N back to N.
    int CountTransitions(const OcrRecord* image, int x, int y) const;
    // A pixel that touches its stroke on one side only and whose neighbour
    // there lies on a longer line; false on the border.
    bool IsSpurPixel(const OcrRecord* image, int x, int y) const;
    // A copy without the spur pixels (each tested on the input); a plain copy
    // below 3 x 3.
    OcrRecord* RemoveSpurs(const OcrRecord* image) const;
    // Two-pass iterative thinning to one-pixel strokes (the diagonal tests
    // read the input image); a plain copy below 3 rows.
    OcrRecord* Thin(const OcrRecord* image) const;
};
