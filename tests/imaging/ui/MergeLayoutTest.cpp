/*
 * Checks the pure arithmetic behind the merge window: the tile size chosen from the first picture,
 * the rectangles and client size built from it, and the slot each new picture takes.
 */
#include <gtest/gtest.h>

#include "imaging/ui/MergeLayout.h"

TEST(MergeLayout, TileAreaFollowsTheFirstPicture)
{
    EXPECT_EQ(MergeTileArea(1600, 1200), QSize(360, 240));
    // A square picture counts as upright and gets the taller tile.
    EXPECT_EQ(MergeTileArea(1200, 1600), QSize(360, 320));
    EXPECT_EQ(MergeTileArea(500, 500), QSize(360, 320));
}

TEST(MergeLayout, StackedAndSideBySide)
{
    const int b = 23;
    const MergeLayout stacked = ComputeMergeLayout(QSize(360, 240), b, true);
    // Gaps are 7 pixels: the top is 7 + 23 + 7 = 37, the second tile starts at 277 + 7 = 284, and
    // the client height is 524 + 7 = 531.
    EXPECT_EQ(stacked.first, (RECT{7, 37, 367, 277}));
    EXPECT_EQ(stacked.second, (RECT{7, 284, 367, 524}));
    EXPECT_EQ(stacked.client, QSize(374, 531));

    const MergeLayout beside = ComputeMergeLayout(QSize(360, 320), b, false);
    EXPECT_EQ(beside.first, (RECT{7, 37, 367, 357}));
    EXPECT_EQ(beside.second, (RECT{374, 37, 734, 357}));
    EXPECT_EQ(beside.client, QSize(741, 364));
}

TEST(MergeLayout, PicturesFillEmptySlotsThenReplaceThemInTurn)
{
    // The caller keeps the turn between calls. Filling an empty slot leaves it alone; replacing a
    // picture passes it on.
    int next = 0;
    // Two pictures fill slots 0 and 1; a third replaces 0, a fourth 1.
    EXPECT_EQ(ChooseMergeSlot(true, true, next), 0);
    EXPECT_EQ(ChooseMergeSlot(false, true, next), 1);
    EXPECT_EQ(ChooseMergeSlot(false, false, next), 0);
    EXPECT_EQ(ChooseMergeSlot(false, false, next), 1);
    EXPECT_EQ(ChooseMergeSlot(false, false, next), 0);
    // A slot emptied by the menu takes the next picture, whatever the turn.
    EXPECT_EQ(next, 1);
    EXPECT_EQ(ChooseMergeSlot(true, false, next), 0);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(ChooseMergeSlot(false, false, next), 1);
}
