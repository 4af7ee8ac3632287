#pragma once
#include <QSize>

#include "imaging/ui/ThumbnailTile.h"

// Geometry of the merge dialog, as plain functions.

// Size of each of the two tiles, fixed by the first picture: 360 x 240 for a
// landscape picture, 360 x 320 for a portrait or square one.
QSize MergeTileArea(int imageWidth, int imageHeight);

struct MergeLayout {
    RECT first;   // top or left
    RECT second;  // bottom or right
    QSize client;     // client area of the dialog
};

// Places the tiles below the button row (buttonHeight high): one above the
// other when `vertical`, else side by side.
MergeLayout ComputeMergeLayout(QSize tileArea, int buttonHeight, bool vertical);

// The slot (0 or 1) that takes the next picture: the first empty one, else
// `nextSlot`. Updates nextSlot so that later pictures replace the slots in turn.
int ChooseMergeSlot(bool slot0Empty, bool slot1Empty, int& nextSlot);
