/*
 * Calls a CVideoBaseClass with no derived class behind it and pins what its operations answer, for
 * example E_FAIL, false, -1 or an empty image.
 */
#include <gtest/gtest.h>

#include "camera/VideoBaseClass.h"

TEST(VideoBaseClass, UnimplementedOperationsAnswerTheirDefaults)
{
    CVideoBaseClass source;
    // No default equals these start values, so an output that still holds 57 or -9 was left
    // unwritten.
    long value = 57, flags = -9, min = -9, max = -9, step = -9, def = -9;
    EXPECT_EQ(source.SetVideoProcAmp(VideoProcAmp_Brightness, &value), E_FAIL);
    EXPECT_EQ(value, 57);
    EXPECT_EQ(source.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags), E_FAIL);
    EXPECT_EQ(min, -9);
    EXPECT_EQ(source.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), E_FAIL);
    EXPECT_FALSE(source.Run());
    EXPECT_EQ(source.GetState(), SOURCE_NOT_SET_UP);
    EXPECT_TRUE(source.GrabStillImage().empty());
    EXPECT_TRUE(source.GrabImage().empty());
    // Starting at -1 proves that the 0 is written.
    int w = -1, h = -1;
    source.GetCurrentResolution(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(source.GetResolutionAt(0, &w, &h), -1);
    EXPECT_EQ(source.GetDeviceIdList(nullptr, 0), -1);
    int state = -1;
    long code = -1;
    EXPECT_FALSE(source.PollGraphEvent(&state, &code));
}
