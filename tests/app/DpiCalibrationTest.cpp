/*
 * Checks that a card's size in pixels gives the same resolution whichever way the card lies, and
 * that other shapes are refused.
 */
#include <gtest/gtest.h>

#include "app/DpiCalibration.h"

TEST(DpiCalibration, CardSizeGivesTheResolutionOrIsRefused)
{
    struct Case {
        const char* name;
        int width, height;
        float dpi;  // -1: refused
    };
    const Case cases[] = {
        {"landscape card at 300 dpi", 1011, 638, 300.0f},
        {"portrait card at 300 dpi", 638, 1011, 300.0f},
        {"card at 150 dpi", 506, 319, 150.0f},
        {"squashed: 0.063 apart", 1011, 600, -1.0f},
        {"nothing", 0, 0, -1.0f},
        {"negative", -1011, -638, -1.0f},
    };
    for (const Case& c : cases) {
        const float dpi = DpiFromCard(c.width, c.height);
        // A refusal must be exactly -1, while a resolution may differ slightly because the sides
        // are whole pixels.
        if (c.dpi < 0)
            EXPECT_EQ(dpi, -1.0f) << c.name;
        else
            EXPECT_NEAR(dpi, c.dpi, 0.5f) << c.name;
    }
}
