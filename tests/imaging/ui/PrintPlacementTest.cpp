/*
 * Checks the rectangle PrintDestination gives a picture, at its own size or fitted into an area.
 * Own size takes only the top left corner from the area and scales by printer dpi over image dpi;
 * fitting scales both sides by the smaller ratio of area to picture.
 */
#include <gtest/gtest.h>

#include "imaging/ui/PrintPlacement.h"

TEST(PrintPlacement, OriginalSizeAndFittedPlacement)
{
    struct Case {
        const char* what;
        QRect area;
        QSize picture;
        bool original;
        int printerDpi;
        int imageDpi;
        QRect expected;
    };
    // First row: 2400 * 600 / 300 = 4800, which may exceed the area's 4792. An image dpi of 0
    // counts as 1, so 10 * 600 = 6000. In "fit enlarges" the ratios are 4000 / 100 = 40 and 3000 /
    // 50 = 60; 40 wins and gives 4000 x 2000.
    const Case cases[] = {
        // 8 x 6 inches at 600 dpi, from the area's top left.
        {"original 300 dpi", {0, 0, 4792, 6851}, {2400, 1800}, true, 600, 300, {0, 0, 4800, 3600}},
        {"original offset area", {50, 70, 4792, 6851}, {2400, 1800}, true, 600, 300, {50, 70, 4800, 3600}},
        {"original 96 dpi", {0, 0, 4792, 6851}, {480, 240}, true, 600, 96, {0, 0, 3000, 1500}},
        // A resolution below 1 never divides by zero.
        {"original dpi 0", {0, 0, 4792, 6851}, {10, 10}, true, 600, 0, {0, 0, 6000, 6000}},
        // Fitted: aspect kept, touching the right or the bottom edge.
        {"fit width", {0, 0, 4800, 7000}, {2400, 1800}, false, 600, 300, {0, 0, 4800, 3600}},
        {"fit height", {0, 0, 4000, 3000}, {1000, 1000}, false, 600, 300, {0, 0, 3000, 3000}},
        {"fit enlarges", {10, 20, 4000, 3000}, {100, 50}, false, 600, 300, {10, 20, 4000, 2000}},
        {"no picture", {0, 0, 4000, 3000}, {0, 0}, false, 600, 300, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintDestination(c.area, c.picture, c.original, c.printerDpi, c.printerDpi, c.imageDpi,
                                   c.imageDpi),
                  c.expected)
            << c.what;
    }
}
