/*
 * Checks the size limit that CapDocumentCameraSize applies for each camera type.
 */
#include <gtest/gtest.h>

#include "camera/discovery/ResolutionTables.h"

TEST(DocumentCameraCap, OnlySizesBeyondTheCapInBothDimensions)
{
    struct Case {
        int type, width, height, capWidth, capHeight;
    };
    // Type 5 turns 4608x3456 into 4160x3120 but keeps 4608x3000, whose height is within the cap.
    // Type -1 keeps even 9000x9000.
    const Case cases[] = {
        {5, 4608, 3456, 4160, 3120},  {10, 4904, 3678, 4160, 3120}, {5, 4608, 3000, 4608, 3000},
        {10, 4160, 3456, 4160, 3456}, {11, 4000, 3000, 3840, 2880}, {11, 3840, 3000, 3840, 3000},
        {6, 3742, 2806, 3264, 2448},  {6, 3264, 2449, 3264, 2449},  {4, 4904, 3678, 4904, 3678},
        {-1, 9000, 9000, 9000, 9000},
    };
    for (const Case& c : cases) {
        const camdev::FrameSize got = camdev::CapDocumentCameraSize(c.type, c.width, c.height);
        EXPECT_EQ(got, (camdev::FrameSize{c.capWidth, c.capHeight}))
            << c.type << " " << c.width << "x" << c.height;
    }
}
