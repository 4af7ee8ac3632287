#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imaging/cleanup/BorderCleanup.h"

namespace {

// A white 400 x 300 page; with ratio 0.05 the margin band is 20 pixels wide
// at the sides and 15 pixels high at the top and bottom.
cv::Mat Page()
{
    return cv::Mat(300, 400, CV_8UC1, cv::Scalar(255));
}

int DarkIn(const cv::Mat& image, const cv::Rect& area)
{
    return area.area() - cv::countNonZero(image(area));
}

} // namespace

TEST(CleanBorder, WhitensThickDarkRegionsReachedFromTheEdge)
{
    struct Case {
        const char* name;
        cv::Rect dark;
        cv::Rect expectWhite;  // turns white
        cv::Rect expectDark;   // stays dark (empty: nothing)
    };
    const Case cases[] = {
        // A band 40 wide along the left edge, inside the band's reach.
        {"band along the left edge", {0, 0, 40, 300}, {0, 0, 20, 300}, {20, 15, 20, 270}},
        // Reaching into the inner rectangle: only its part in the band goes
        // (the opening rounds the corners the band cuts, so look between them).
        {"block across the band", {150, 0, 100, 120}, {160, 0, 80, 15}, {150, 15, 100, 105}},
        // Along the bottom and right edges as well.
        {"bottom right corner block", {330, 240, 70, 60}, {385, 250, 15, 50}, {330, 240, 50, 45}},
        // Not touching the edge at all: untouched.
        {"island in the band", {3, 100, 12, 40}, {}, {3, 100, 12, 40}},
    };
    for (const Case& c : cases) {
        cv::Mat page = Page();
        page(c.dark).setTo(0);
        ASSERT_TRUE(CleanBorder(page, 0.05f)) << c.name;
        if (!c.expectWhite.empty()) {
            EXPECT_EQ(DarkIn(page, c.expectWhite), 0) << c.name;
        }
        EXPECT_EQ(DarkIn(page, c.expectDark), c.expectDark.area()) << c.name;
    }
}

TEST(CleanBorder, ThinStrokesRunningOffThePageStay)
{
    // A line 3 pixels wide straight in from the top edge: the opening drops it
    // from the mask except where it meets the padding, on the first row.
    cv::Mat page = Page();
    page(cv::Rect(200, 0, 3, 100)).setTo(0);
    ASSERT_TRUE(CleanBorder(page, 0.05f));
    EXPECT_EQ(DarkIn(page, cv::Rect(200, 1, 3, 99)), 3 * 99);
    EXPECT_EQ(DarkIn(page, cv::Rect(200, 0, 3, 1)), 0);
}

TEST(CleanBorder, RefusesWhatItCannotClean)
{
    cv::Mat colour(50, 50, CV_8UC3, cv::Scalar::all(0));
    EXPECT_FALSE(CleanBorder(colour, 0.05f));
    EXPECT_EQ(cv::countNonZero(colour.reshape(1)), 0);
    cv::Mat empty;
    EXPECT_FALSE(CleanBorder(empty, 0.05f));
    cv::Mat page = Page();
    EXPECT_FALSE(CleanBorder(page, std::nanf("")));
}

TEST(CleanBorderFlood, StaysInTheBandAndChecksItsInput)
{
    cv::Mat image(30, 40, CV_8UC1, cv::Scalar(0));
    cv::Mat visited = cv::Mat::zeros(image.size(), CV_8UC1);
    const cv::Rect inner(5, 5, 30, 20);
    ASSERT_TRUE(CleanBorderFlood(image, visited, {0, 0}, inner));
    EXPECT_EQ(cv::countNonZero(visited), 40 * 30 - inner.area());
    EXPECT_EQ(cv::countNonZero(visited(inner)), 0);

    image.at<uchar>(2, 2) = 255;
    cv::Mat fresh = cv::Mat::zeros(image.size(), CV_8UC1);
    EXPECT_FALSE(CleanBorderFlood(image, fresh, {2, 2}, inner));  // not dark at the seed
    EXPECT_FALSE(CleanBorderFlood(image, fresh, {40, 0}, inner));  // outside
    cv::Mat small = cv::Mat::zeros(5, 5, CV_8UC1);
    EXPECT_FALSE(CleanBorderFlood(image, small, {0, 0}, inner));
    EXPECT_EQ(cv::countNonZero(fresh), 0);
}
