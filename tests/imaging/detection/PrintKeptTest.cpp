// How much of a frame's print a cut holds: all of it, half of it, none; a
// frame without print, a page's edge or a band of desk is no print to keep.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/PrintKept.h"

namespace {

// Light paper with lines of small dark text over its width.
cv::Mat PrintedPage()
{
    cv::Mat page(600, 800, CV_8UC3, cv::Scalar(225, 225, 225));
    for (int y = 60; y < 560; y += 40)
        cv::putText(page, "The quick brown fox jumps over it", {30, y}, cv::FONT_HERSHEY_SIMPLEX, 0.9,
                    cv::Scalar(40, 40, 40), 2);
    return page;
}

} // namespace

TEST(PrintKept, TheShareOfTheFramesTextTheCutHolds)
{
    const cv::Mat page = PrintedPage();
    EXPECT_NEAR(PrintKept(page, page), 1.0, 1e-9);
    EXPECT_NEAR(PrintKept(page, page(cv::Rect(0, 0, 800, 300))), 0.5, 0.08);
    EXPECT_LT(PrintKept(page, page(cv::Rect(600, 500, 200, 100))), 0.1);
    // The cut turned upright and given white where it passed the frame.
    cv::Mat turned;
    cv::warpAffine(page, turned, cv::getRotationMatrix2D({400, 300}, 3, 1), page.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(255));
    EXPECT_GT(PrintKept(page, turned), 0.85);
}

TEST(PrintKept, EdgesBandsAndBlankFramesAreNoPrint)
{
    // A page on a darker desk, a thin dark band along its foot: the cut of
    // the page alone holds all the print there is.
    cv::Mat frame(600, 800, CV_8UC3, cv::Scalar(70, 70, 70));
    cv::Mat page = PrintedPage()(cv::Rect(0, 0, 700, 480)).clone();
    page.copyTo(frame(cv::Rect(50, 40, 700, 480)));
    cv::rectangle(frame, cv::Rect(0, 585, 800, 8), cv::Scalar(20, 20, 20), cv::FILLED);
    EXPECT_GT(PrintKept(frame, frame(cv::Rect(50, 40, 700, 480))), 0.95);
    const cv::Mat blank(600, 800, CV_8UC3, cv::Scalar(225, 225, 225));
    EXPECT_EQ(PrintKept(blank, blank(cv::Rect(0, 0, 10, 10))), 1.0);
    EXPECT_EQ(PrintKept(cv::Mat(), blank), 1.0);
    EXPECT_EQ(PrintKept(blank, cv::Mat(4, 4, CV_32F)), 1.0);
}
