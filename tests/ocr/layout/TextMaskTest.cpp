// The text and stroke masks of a grey page: thin strokes kept by their own
// contrast, wide dark areas no strokes.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/TextMask.h"

TEST(TextMask, StrokeFilterDarkensThinLinesOnly)
{
    cv::Mat grey(40, 60, CV_8UC1, cv::Scalar(200));
    grey.col(10).setTo(0);
    grey(cv::Rect(30, 0, 20, 40)).setTo(0);
    const cv::Mat out = EnhanceStrokes(grey, 5);
    EXPECT_EQ(out.at<uint8_t>(20, 10), 55) << "255 on the line minus 55 on the paper";
    EXPECT_EQ(out.at<uint8_t>(20, 11), 255);
    EXPECT_EQ(out.at<uint8_t>(20, 40), 255) << "inside a dark area 20 wide";
    EXPECT_EQ(out.at<uint8_t>(0, 10), 255) << "the frame is not filtered";
    EXPECT_TRUE(EnhanceStrokes(cv::Mat(), 5).empty());
}

// Bold print's thin strokes lie between heavy ones, whose ink pulls the
// surround's mean below them: the mask keeps them by their own contrast, and
// keeps paper between heavy strokes paper.
TEST(TextMask, TextMaskKeepsThinStrokesBetweenHeavyOnes)
{
    cv::Mat grey(60, 80, CV_8UC1, cv::Scalar(255));
    grey(cv::Rect(20, 15, 12, 30)).setTo(0);
    grey(cv::Rect(40, 15, 12, 30)).setTo(0);
    grey(cv::Rect(32, 29, 8, 2)).setTo(150);  // a hairline joining them
    cv::Mat byMean;
    cv::adaptiveThreshold(grey, byMean, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 51, 20);
    ASSERT_EQ(byMean.at<uint8_t>(29, 36), 255) << "the surround's mean alone loses the hairline";

    const cv::Mat mask = TextMask(grey, 20);
    ASSERT_EQ(mask.size(), grey.size());
    EXPECT_EQ(mask.at<uint8_t>(29, 36), 0) << "the hairline";
    EXPECT_EQ(mask.at<uint8_t>(30, 33), 0);
    EXPECT_EQ(mask.at<uint8_t>(30, 26), 0) << "a heavy stroke";
    for (const cv::Point paper : {cv::Point(36, 20), cv::Point(36, 40), cv::Point(5, 5), cv::Point(70, 30)})
        EXPECT_EQ(mask.at<uint8_t>(paper), 255) << paper;
    EXPECT_TRUE(TextMask(cv::Mat(), 20).empty());
}
