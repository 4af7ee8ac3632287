/*
 * Drives a CSubImageBox, a rectangle that carries a picture, through its public calls and judges
 * it by its rectangle, its hit state and the pixels it paints. A typical test sets the rectangle,
 * hands over a picture, then either sends press, move and release events or paints onto a flat
 * canvas and reads single pixels back. Painting has two ways out: Draw for the view, with source
 * rectangle and zoom, and DrawIntoImage for a captured frame. Both are also tried with the level
 * switched on, which turns the result about the centre of the box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "camera/display/Pictures.h"
#include "camera/display/SubImageBox.h"
#include "camera/display/ViewGeometry.h"

using displaytest::Gradient;
using displaytest::Same;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The fatal assertion leaves only this helper, so a refused picture marks the test as failed but
// the caller still runs on. No row stride is passed, so the picture's rows must lie back to back
// in memory.
void Give(CSubImageBox& box, const cv::Mat& picture)
{
    ASSERT_TRUE(box.SetPicture(picture.data, picture.cols, picture.rows));
}

} // namespace

TEST(SubImageBox, BoxWithoutRectangleTakesThePictureSize)
{
    CSubImageBox box;
    EXPECT_TRUE(box.IsDefined());
    EXPECT_EQ(box.PenWidth(), 5);
    Give(box, Gradient(64, 48));
    EXPECT_EQ(box.GetRect(), (RECT{0, 0, 64, 48}));

    const unsigned char pixel[3] = {1, 2, 3};
    EXPECT_FALSE(box.SetPicture(nullptr, 4, 4));
    EXPECT_FALSE(box.SetPicture(pixel, 0, 1));
    EXPECT_FALSE(box.SetPicture(pixel, 1, -1));
    EXPECT_EQ(box.Picture().size(), cv::Size(64, 48)) << "bad input keeps the old picture";
}

TEST(SubImageBox, DragsButNeverResizesOrShowsGrips)
{
    CSubImageBox box;
    box.SetRect(100, 100, 200, 160, false);
    Give(box, Gradient(50, 30));
    // (99, 99) is just outside the body, where grip 0 of a resizable rectangle would answer, so a
    // false here shows that only the body takes presses.
    EXPECT_FALSE(box.OnLButtonDown(0, 99, 99, 1.0f)) << "grips are not tested";
    box.OnLButtonUp(0, 99, 99, 1.0f);

    EXPECT_TRUE(box.OnLButtonDown(0, 150, 130, 1.0f));
    box.OnLButtonUp(0, 150, 130, 1.0f);
    box.OnMouseMove(0, 150, 130, 1.0f);
    EXPECT_EQ(box.Hit(), kHitBody);
    EXPECT_EQ(box.TakeCursorRequest(), CursorKind::SizeAll);

    // At zoom 2 the press lands on picture position (150, 130), inside the box. The step of -100
    // canvas pixels becomes -50 picture pixels, so left goes from 100 to 50 and right from 200 to
    // 150.
    EXPECT_TRUE(box.OnLButtonDown(0, 300, 260, 2.0f));
    box.OnMouseMove(0, 200, 160, 2.0f);  // -100 canvas pixels at zoom 2
    box.OnLButtonUp(0, 200, 160, 2.0f);
    EXPECT_EQ(box.GetRect(), (RECT{50, 50, 150, 110})) << "moved, size kept";
    EXPECT_TRUE(box.OnLButtonDown(0, 100, 100, 1.0f));
    box.OnMouseMove(0, -90, -90, 1.0f);
    box.OnLButtonUp(0, -90, -90, 1.0f);
    EXPECT_EQ(box.GetRect(), (RECT{-140, -140, -40, -80})) << "may leave the picture";

    box.SetRect(100, 100, 200, 160, false);
    box.Select(true);
    cv::Mat canvas(300, 300, CV_8UC3, cv::Scalar::all(0));
    box.Draw(canvas, RECT{0, 0, 300, 300}, 1.0f);
    EXPECT_EQ(canvas.at<cv::Vec3b>(100, 100), cv::Vec3b(255, 0, 0)) << "selection outline, 1 pixel";
    // Row 95, column 100 is where a selected CTrackRectangle with the same corner has its grip
    // border.
    EXPECT_EQ(canvas.at<cv::Vec3b>(95, 100), cv::Vec3b(0, 0, 0)) << "no grip square";
}

// The result lies in a half-open range from -45 up to but not including 45 degrees: 60 - 90 gives
// -30, -60 + 90 gives 30, and 45 itself becomes -45.
TEST(SubImageBox, LevelAngleFoldsIntoAQuarter)
{
    struct Case {
        double degrees, folded;
    } const cases[] = {{60, -30}, {30, 30}, {-60, 30}, {-90, 0}, {45, -45}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(FoldLevelAngle(c.degrees * kDegree), c.folded * kDegree, 1e-12) << c.degrees;
}

TEST(SubImageBox, LevelOutlineTurnsWithTheFoldedAngle)
{
    CSubImageBox box;
    box.SetRect(100, 100, 300, 200, false);
    Give(box, cv::Mat(20, 40, CV_8UC3, cv::Scalar(0, 0, 200)));
    box.level = true;
    box.levelAngle = 60 * kDegree;  // shown as -30 degrees
    cv::Mat canvas(400, 400, CV_8UC3, cv::Scalar::all(0));
    box.Draw(canvas, RECT{0, 0, 400, 400}, 1.0f);
    // The expected corner is the offset (-100, -50) from the centre (200, 150), turned by -30
    // degrees. That gives about (88.4, 156.7), cut to column 88, row 156. Green cannot come from
    // the picture, which is plain red in BGR order.
    const double a = -30 * kDegree;
    const int x = static_cast<int>(-100 * std::cos(a) + 50 * std::sin(a) + 200);
    const int y = static_cast<int>(-100 * std::sin(a) - 50 * std::cos(a) + 150);
    EXPECT_EQ(canvas.at<cv::Vec3b>(y, x), cv::Vec3b(0, 255, 0)) << "turned top-left corner " << x << "," << y;
}

TEST(SubImageBox, WithoutPictureNothingIsDrawn)
{
    CSubImageBox box;
    box.SetRect(10, 10, 50, 50, false);
    box.Select(true);
    box.level = true;
    cv::Mat canvas(60, 60, CV_8UC3, cv::Scalar::all(0));
    box.Draw(canvas, RECT{0, 0, 60, 60}, 1.0f);
    box.DrawIntoImage(canvas);
    EXPECT_EQ(cv::countNonZero(canvas.reshape(1)), 0);
}

TEST(SubImageBox, CaptureWithLevelOffIsTheStretchClippedToTheFrame)
{
    const cv::Mat picture = Gradient(40, 20);
    struct Case {
        const char* name;
        RECT box;
    } const cases[] = {
        {"inside", {10, 10, 90, 50}},
        {"over the top-left corner", {-30, -10, 50, 30}},
        {"over the bottom-right corner", {70, 60, 150, 100}},
        {"wholly outside", {200, 200, 280, 240}},
    };
    for (const Case& c : cases) {
        CSubImageBox box;
        box.SetRect(c.box.left, c.box.top, c.box.right, c.box.bottom, false);
        Give(box, picture);
        cv::Mat frame(80, 100, CV_8UC3, cv::Scalar::all(7));
        box.DrawIntoImage(frame);
        cv::Mat full;
        cv::resize(picture, full, cv::Size(80, 40), 0, 0, cv::INTER_AREA);
        // Each box is 80 x 40, twice the picture. For the top-left case the visible part is (0, 0,
        // 50, 30), which must equal the stretched picture from (30, 10) on. A box wholly outside
        // gives an empty rectangle, with nothing to compare.
        const cv::Rect inFrame = cv::Rect(c.box.left, c.box.top, 80, 40) & cv::Rect(0, 0, 100, 80);
        if (!inFrame.empty()) {
            EXPECT_TRUE(Same(frame(inFrame), full(inFrame - cv::Point(c.box.left, c.box.top)))) << c.name;
        }
        // Painting the visible part back to 7 leaves a frame of plain 7 unless something was
        // written beyond the box.
        cv::Mat outside = frame.clone();
        if (!inFrame.empty())
            outside(inFrame).setTo(cv::Scalar::all(7));
        EXPECT_EQ(cv::countNonZero(outside.reshape(1) != 7), 0) << c.name;
    }
}

TEST(SubImageBox, CaptureWithLevelOnHasNoWhiteCorners)
{
    const cv::Vec3b colour(10, 200, 30);
    for (double degrees : {30.0, 60.0, -20.0}) {
        CSubImageBox box;
        box.SetRect(60, 40, 140, 100, false);  // centre (100, 70)
        Give(box, cv::Mat(40, 60, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2])));
        box.level = true;
        box.levelAngle = degrees * kDegree;
        cv::Mat frame(140, 200, CV_8UC3, cv::Scalar::all(0));
        box.DrawIntoImage(frame);
        int changed = 0;
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < frame.cols; ++x) {
                const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
                if (p == cv::Vec3b(0, 0, 0))
                    continue;
                ++changed;
                ASSERT_EQ(p, colour) << degrees << " at " << x << "," << y;
            }
        // The picture has 2400 pixels and the box 4800. Between 1920 and 2400 changed pixels means
        // that the turned picture is not stretched to fill the box, while the lower bound leaves
        // room for losses along the slanted edges.
        EXPECT_GT(changed, 40 * 60 * 8 / 10) << degrees;
        EXPECT_LE(changed, 40 * 60) << degrees;
        EXPECT_EQ(frame.at<cv::Vec3b>(70, 100), colour) << "centred on the box";
    }
}
