// A colour picture's seals and logos taken out of its grey, on a drawn
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/ColourMarks.h"

// A coloured mark becomes the paper round it, also where it is solid far
// wider than a stroke (a logo's filled shape: no paper lies near its
// middle), while a black bar printed across it stays as dark as it was.
TEST(ColourMarks, ASolidMarkBecomesPaperAndPrintAcrossItStays)
{
    const cv::Vec3b paper(200, 215, 230);
    cv::Mat page(300, 400, CV_8UC3, cv::Scalar(paper[0], paper[1], paper[2]));
    const cv::Point centre(200, 150);
    cv::circle(page, centre, 80, cv::Scalar(170, 70, 30), cv::FILLED, cv::LINE_AA);
    const cv::Rect bar(60, 146, 280, 8);
    page(bar).setTo(cv::Scalar(20, 20, 20));
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    const int paperGrey = grey.at<uint8_t>(5, 5);

    const cv::Mat out = GreyWithoutColourMarks(page, cv::Mat(), 30);
    ASSERT_FALSE(out.empty());
    int darkest = 255;
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c)
            if (std::hypot(c - centre.x, r - centre.y) < 78 && !(bar + cv::Size(0, 4) - cv::Point(0, 2)).contains({c, r}))
                darkest = std::min(darkest, int(out.at<uint8_t>(r, c)));
    EXPECT_GE(darkest, paperGrey - 10);
    EXPECT_LE(out.at<uint8_t>(150, 200), 40);
    EXPECT_LE(out.at<uint8_t>(150, 90), 40);
}
