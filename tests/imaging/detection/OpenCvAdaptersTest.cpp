/*
 * Checks the adapters that give OpenCV's rectangles and contours one fixed convention. Angles must
 * lie from -90 up to but not including 0, with width and height exchanged where the new angle
 * calls for it, and the outermost ring of a mask counts as background. The same box can be
 * described by several angle and size pairs, so boxes are compared through their sorted corners
 * instead of field by field.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"

namespace {

// The four corners of a box, in a fixed order independent of how the box is
// described (sorted by x, then y, rounded to a tenth of a pixel).
std::vector<cv::Point> CornerSet(const cv::RotatedRect& r)
{
    cv::Point2f p[4];
    r.points(p);
    std::vector<cv::Point> corners;
    // Rounding comes before sorting for a reason: the corners of an upright box share an x, and
    // float noise there would otherwise decide their order instead of y.
    for (const cv::Point2f& c : p)
        corners.emplace_back(cvRound(c.x * 10), cvRound(c.y * 10));
    std::sort(corners.begin(), corners.end(), [](cv::Point a, cv::Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return corners;
}

void ExpectSameBox(const std::vector<cv::Point>& a, const std::vector<cv::Point>& b)
{
    // A fatal failure returns from this helper, so the loop never reads past the end of the
    // shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 3) << i;  // tenths of a pixel
        EXPECT_NEAR(a[i].y, b[i].y, 3) << i;
    }
}

} // namespace

TEST(OpenCvAdapters, MinAreaRectAngleLiesInMinus90To0AndDescribesTheSameBox)
{
    // The list holds both ends of the range and angles outside it. For example 20 has to come out
    // as -70 with the sides exchanged, and 0 as -90, since 0 itself is excluded.
    for (float angle : {-89.0f, -60.0f, -45.0f, -30.0f, -1.0f, 0.0f, 1.0f, 20.0f, 45.0f, 70.0f, 90.0f}) {
        const cv::RotatedRect drawn(cv::Point2f(200, 150), cv::Size2f(120, 50), angle);
        cv::Point2f p[4];
        drawn.points(p);
        const cv::RotatedRect found = MinAreaRect(std::vector<cv::Point2f>(p, p + 4));
        EXPECT_GE(found.angle, -90.0f) << angle;
        EXPECT_LT(found.angle, 0.0f) << angle;
        ExpectSameBox(CornerSet(found), CornerSet(drawn));
    }
}

TEST(OpenCvAdapters, UprightBoxComesOutAtMinus90WithTheSidesItNeeds)
{
    // 100 wide and 50 high: at -90 the "width" runs vertically.
    const std::vector<cv::Point> box{{10, 10}, {110, 10}, {110, 60}, {10, 60}};
    const cv::RotatedRect r = MinAreaRect(box);
    EXPECT_FLOAT_EQ(r.angle, -90.0f);
    EXPECT_FLOAT_EQ(r.size.width, 50.0f);
    EXPECT_FLOAT_EQ(r.size.height, 100.0f);
    // The centre is the mean of the corner coordinates, (10 + 110) / 2 and (10 + 60) / 2. The
    // sides are distances between corners, hence 100 and not 101 pixels.
    EXPECT_FLOAT_EQ(r.center.x, 60.0f);
    EXPECT_FLOAT_EQ(r.center.y, 35.0f);
}

TEST(OpenCvAdapters, NormalizeRectAngleKeepsTheBox)
{
    struct Case {
        float angle;
        float expected;
        bool swapped;
    };
    // Each quarter turn added or removed exchanges the sides, so an odd number of them swaps and
    // an even number does not. 135 to -45 takes two turns and keeps 40 x 10, while 360 to -90
    // takes five and swaps.
    const Case cases[] = {{-90, -90, false}, {-45, -45, false}, {0, -90, true},   {30, -60, true},
                          {90, -90, false},  {135, -45, false}, {-100, -10, true}, {-270, -90, false},
                          {360, -90, true}};
    for (const Case& c : cases) {
        const cv::RotatedRect in(cv::Point2f(5, 7), cv::Size2f(40, 10), c.angle);
        const cv::RotatedRect out = NormalizeRectAngle(in);
        EXPECT_FLOAT_EQ(out.angle, c.expected) << c.angle;
        // The height needs no check of its own, because a wrong one would move the corners
        // compared next.
        EXPECT_FLOAT_EQ(out.size.width, c.swapped ? 10.0f : 40.0f) << c.angle;
        ExpectSameBox(CornerSet(out), CornerSet(in));
    }
}

TEST(OpenCvAdapters, FindContoursTreatsTheOuterRingAsBackground)
{
    cv::Mat mask = cv::Mat::zeros(20, 30, CV_8U);
    mask(cv::Rect(0, 0, 10, 8)).setTo(255);      // touches the top left corner
    mask(cv::Rect(15, 5, 6, 6)).setTo(255);      // well inside
    mask(cv::Rect(25, 12, 5, 8)).setTo(255);     // touches the bottom right corner
    const cv::Mat before = mask.clone();

    std::vector<std::vector<cv::Point>> contours;
    FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 3u);
    std::vector<cv::Rect> boxes;
    for (const auto& c : contours)
        boxes.push_back(cv::boundingRect(c));
    // Sorted by x so that the test does not depend on the order in which contours are found.
    std::sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    // Losing column 0 and row 0 shrinks the 10 x 8 block to 9 x 7. In the same way the last block
    // loses column 29 and row 19, going from 5 x 8 to 4 x 7.
    EXPECT_EQ(boxes[0], cv::Rect(1, 1, 9, 7));    // starts at column 1, row 1
    EXPECT_EQ(boxes[1], cv::Rect(15, 5, 6, 6));   // untouched
    EXPECT_EQ(boxes[2], cv::Rect(25, 12, 4, 7));  // ends at column cols-2, row rows-2
    EXPECT_EQ(cv::norm(mask, before, cv::NORM_INF), 0.0) << "the caller's mask must not change";
}

TEST(OpenCvAdapters, FindContoursOfAnEmptyMaskIsEmpty)
{
    // Starts with a stale contour, so the call has to clear the list and not merely add nothing to
    // it.
    std::vector<std::vector<cv::Point>> contours{{{1, 1}}};
    FindContours(cv::Mat(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    EXPECT_TRUE(contours.empty());
}
