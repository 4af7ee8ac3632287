/*
 * Compares ResizeArea with cv::resize under INTER_AREA: 8-bit reductions may differ by one level
 * per channel, a size that grows along one axis must match exactly, and a 16-bit picture must keep
 * its type and value.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/display/AreaResize.h"

TEST(AreaResize, MatchesOpenCvsAreaReductionWithinOneLevel)
{
    struct Case {
        cv::Size from, to;
        int type;
    };
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}, CV_8UC3},  // the preview's fit of a live frame
        {{1920, 1080}, {1279, 719}, CV_8UC3},
        {{4160, 3120}, {960, 720}, CV_8UC3},   // 4.33
        {{640, 480}, {639, 479}, CV_8UC3},     // barely smaller
        {{640, 480}, {320, 240}, CV_8UC3},     // whole numbers: OpenCV's own path
        {{301, 203}, {97, 101}, CV_8UC1},
        {{300, 200}, {299, 200}, CV_8UC4},     // one axis unchanged
        {{7, 5}, {1, 1}, CV_8UC3},
    };
    // A fixed seed repeats the same pixels on each run, so a failure can be reproduced.
    cv::RNG rng(7);
    for (const Case& c : cases) {
        cv::Mat src(c.from, c.type);
        // The upper bound is exclusive: bytes run from 0 to 255.
        rng.fill(src, cv::RNG::UNIFORM, 0, 256);
        cv::Mat expected, got;
        cv::resize(src, expected, c.to, 0, 0, cv::INTER_AREA);
        ResizeArea(src, got, c.to);
        ASSERT_EQ(got.size(), c.to);
        ASSERT_EQ(got.type(), c.type);
        cv::Mat diff;
        cv::absdiff(got, expected, diff);
        double worst = 0;
        // minMaxLoc finds the extremes of single-channel data, hence reshape(1), which lays the
        // channels side by side.
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, 1.0) << c.from << " to " << c.to;
    }
}

TEST(AreaResize, EnlargementsAndOtherDepthsAreOpenCvs)
{
    cv::Mat src(40, 60, CV_8UC3, cv::Scalar(10, 20, 30)), got, expected;
    ResizeArea(src, got, cv::Size(90, 30));  // wider but lower
    cv::resize(src, expected, cv::Size(90, 30), 0, 0, cv::INTER_AREA);
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
    cv::Mat wide(40, 60, CV_16UC1, cv::Scalar(1000));
    ResizeArea(wide, got, cv::Size(25, 15));
    EXPECT_EQ(got.type(), CV_16UC1);
    EXPECT_EQ(got.at<unsigned short>(3, 3), 1000);
}
