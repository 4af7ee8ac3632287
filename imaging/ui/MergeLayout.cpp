/*
 * Computes the merge dialog's tile size, the tile and client rectangles, and the slot for the next
 * picture, without touching any widget.
 */
#include "imaging/ui/MergeLayout.h"

#include <algorithm>

namespace {
constexpr int kBaseSize = 320;
constexpr int kMinWidth = 360;
}

QSize MergeTileArea(int imageWidth, int imageHeight)
{
    const int shortSide = static_cast<int>(0.75 * kBaseSize);
    QSize area = imageWidth > imageHeight ? QSize(kBaseSize, shortSide) : QSize(shortSide, kBaseSize);
    // The minimum applies to both shapes: 320 x 240 and 240 x 320 both widen to 360.
    area.setWidth(std::max(area.width(), kMinWidth));
    return area;
}

MergeLayout ComputeMergeLayout(QSize tileArea, int buttonHeight, bool vertical)
{
    const int w = tileArea.width();
    const int h = tileArea.height();
    const int b = buttonHeight;
    MergeLayout layout;
    // Margins and gaps are 7 pixels. With 360 x 240 tiles, a button height of 20 and vertical set,
    // the tiles span 34 to 274 and 281 to 521, and the client area is 374 x 528.
    layout.first = {7, b + 14, w + 7, b + 14 + h};
    if (vertical) {
        layout.second = {7, b + 21 + h, w + 7, b + 21 + 2 * h};
        layout.client = QSize(w + 14, 2 * h + b + 28);
    } else {
        layout.second = {w + 14, b + 14, 2 * w + 14, b + 14 + h};
        layout.client = QSize(2 * w + 21, h + b + 21);
    }
    return layout;
}

int ChooseMergeSlot(bool slot0Empty, bool slot1Empty, int& nextSlot)
{
    int slot;
    if (slot0Empty)
        slot = 0;
    else if (slot1Empty)
        slot = 1;
    else
        slot = nextSlot == 1 ? 1 : 0;
    // Points at the other slot even when an empty one was filled, so the older picture goes first.
    nextSlot = 1 - slot;
    return slot;
}
