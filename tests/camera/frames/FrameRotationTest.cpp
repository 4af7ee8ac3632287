/*
 * Checks turns of packed 24-bit pictures by 90, 180 and 270 degrees against a slow reference that
 * places one pixel at a time. Numbered makes the source, TurnedByDefinition derives the expected
 * picture from it, and a largest byte difference of 0 means the two agree everywhere. The
 * raw-buffer calls are also tried with refused angles, null pointers and a guard area behind the
 * output. RotateStillImage is compared both with RotateBGR24 and with warpAffine, so the direction
 * of a turn is pinned down in three independent ways.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/frames/FrameRotation.h"

namespace {

// Every pixel different, so any misplaced pixel shows.
cv::Mat Numbered(int width, int height)
{
    // Blue holds x and green holds y, so a wrong pixel tells where it came from. This stays unique
    // up to 256 pixels a side, where uchar wraps.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), static_cast<uchar>(x * 7 + y));
    return m;
}

// The turns by their definitions: destination (x', y') takes source ...
cv::Mat TurnedByDefinition(const cv::Mat& src, int angle)
{
    const int w = src.cols, h = src.rows;
    const bool quarter = angle == 90 || angle == 270;
    cv::Mat out(quarter ? w : h, quarter ? h : w, CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            // Angle 0 keeps this point. For 90 with h = 3, destination (0, 0) takes source (0, 2):
            // the bottom left corner moves to the top left, which is clockwise.
            cv::Point from(x, y);
            if (angle == 90)
                from = {y, h - 1 - x};
            else if (angle == 270)
                from = {w - 1 - y, x};
            else if (angle == 180)
                from = {w - 1 - x, h - 1 - y};  // pixel i takes n - 1 - i
            out.at<cv::Vec3b>(y, x) = src.at<cv::Vec3b>(from);
        }
    return out;
}

TEST(RotateBGR24, AnglesAndTheirResults)
{
    struct Case {
        const char* name;
        int angle;
        int turn;  // -1: refused
    };
    const Case cases[] = {
        {"plain copy", 0, 0},
        {"quarter turn clockwise", 90, 90},
        {"half turn", 180, 180},
        {"quarter turn counter-clockwise", 270, 270},
        {"450 behaves as 90", 450, 90},
        {"720 is a copy", 720, 0},
        {"-90 keeps its sign and is refused", -90, -1},
        {"not a multiple of 90", 45, -1},
    };
    const cv::Mat src = Numbered(5, 3);
    for (const Case& c : cases) {
        // The 5x3 picture takes 45 bytes; the 8 behind it keep 0xAB unless a turn runs past the
        // end. A refused angle must leave all 53 as they were.
        std::vector<unsigned char> dst(src.total() * 3 + 8, 0xAB);
        const bool ok = RotateBGR24(dst.data(), src.data, src.cols, src.rows, c.angle);
        if (c.turn < 0) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0xAB)) << c.name << ": written";
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        const cv::Mat expected = TurnedByDefinition(src, c.turn);
        EXPECT_EQ(cv::norm(cv::Mat(expected.size(), CV_8UC3, dst.data()), expected, cv::NORM_INF), 0) << c.name;
        EXPECT_EQ(dst[src.total() * 3], 0xAB) << c.name << ": written past the picture";
    }
}

TEST(RotateBGR24, NullPointersWriteNothing)
{
    unsigned char pixel[3] = {1, 2, 3};
    EXPECT_FALSE(RotateBGR24(nullptr, pixel, 1, 1, 90));
    EXPECT_FALSE(RotateBGR24(pixel, nullptr, 1, 1, 90));
    // This call takes the source first, while RotateBGR24 takes the destination first: here the
    // null is the source, and pixel is the output that must stay unwritten.
    RotateBGR24HalfTurn(nullptr, pixel, 1, 1);
    EXPECT_EQ(pixel[0], 1);
}

TEST(RotateBGR24HalfTurn, ReversesThePixelOrder)
{
    const cv::Mat src = Numbered(4, 3);
    cv::Mat dst(src.size(), CV_8UC3, cv::Scalar::all(0));
    RotateBGR24HalfTurn(src.data, dst.data, src.cols, src.rows);
    EXPECT_EQ(cv::norm(dst, TurnedByDefinition(src, 180), cv::NORM_INF), 0);
}

// Stills turn the same way as the display, and the whole-pixel turns give the
// bytes of the bilinear warp with the turn's matrix.
TEST(RotateStillImage, EqualsTheDisplayTurnAndTheWarp)
{
    const cv::Mat still = Numbered(7, 4);
    const int w = still.cols, h = still.rows;
    struct Case {
        int angle;
        // Maps source to destination; warpAffine inverts it itself. With h = 4, the matrix for 90
        // sends source (0, 3) to x = -3 + 3 = 0, y = 0. Whole-number entries land each sample on a
        // pixel, so bilinear weighting blends nothing.
        cv::Matx23d warp;
    };
    const Case cases[] = {
        {90, {0, -1, double(h - 1), 1, 0, 0}},
        {180, {-1, 0, double(w - 1), 0, -1, double(h - 1)}},
        {270, {0, 1, 0, -1, 0, double(w - 1)}},
    };
    for (const Case& c : cases) {
        const cv::Mat turned = RotateStillImage(c.angle, still);
        const bool quarter = c.angle != 180;
        ASSERT_EQ(turned.size(), quarter ? cv::Size(h, w) : still.size()) << c.angle;
        cv::Mat display(turned.size(), CV_8UC3);
        ASSERT_TRUE(RotateBGR24(display.data, still.data, w, h, c.angle));
        EXPECT_EQ(cv::norm(turned, display, cv::NORM_INF), 0) << c.angle;
        cv::Mat warped;
        cv::warpAffine(still, warped, cv::Mat(c.warp), turned.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar());
        EXPECT_EQ(cv::norm(turned, warped, cv::NORM_INF), 0) << c.angle;
    }
}

TEST(RotateStillImage, ZeroGivesAnIndependentCopyOtherAnglesNothing)
{
    const cv::Mat still = Numbered(3, 2);
    const cv::Mat copy = RotateStillImage(0, still);
    EXPECT_NE(copy.data, still.data);
    EXPECT_EQ(cv::norm(copy, still, cv::NORM_INF), 0);
    EXPECT_TRUE(RotateStillImage(45, still).empty());
    EXPECT_TRUE(RotateStillImage(90, cv::Mat()).empty());
}

} // namespace
