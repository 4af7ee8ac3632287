// A picture fitted into a frame of another shape fills the side it meets
// from edge to edge: no line of black is left there by a rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/frames/Letterbox.h"

namespace {

// Where a white picture landed on the black canvas: the rows and columns
// that hold any white.
struct Landed {
    int top = -1, bottom = -1, left = -1, right = -1;  // inclusive
};

Landed FindWhite(const cv::Mat& canvas)
{
    cv::Mat green, rowMost, colMost;
    cv::extractChannel(canvas, green, 1);
    cv::reduce(green, rowMost, 1, cv::REDUCE_MAX);
    cv::reduce(green, colMost, 0, cv::REDUCE_MAX);
    Landed at;
    for (int y = 0; y < rowMost.rows; ++y)
        if (rowMost.at<uint8_t>(y) > 127) {
            if (at.top < 0)
                at.top = y;
            at.bottom = y;
        }
    for (int x = 0; x < colMost.cols; ++x)
        if (colMost.at<uint8_t>(x) > 127) {
            if (at.left < 0)
                at.left = x;
            at.right = x;
        }
    return at;
}

// Fits a white picture of that size into a frame of that size and checks
// that it touches both edges of the side it meets, that its other side is
// the exact one rounded to a pixel, and that it sits in the middle.
void ExpectFillsItsSide(cv::Size picture, cv::Size frame, int interpolation)
{
    SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height) + " into " +
                 std::to_string(frame.width) + "x" + std::to_string(frame.height));
    cv::Mat canvas(frame, CV_8UC3, cv::Scalar(0, 0, 255));  // red: nothing may stay unpainted
    Letterbox(cv::Mat(picture, CV_8UC3, cv::Scalar::all(255)), canvas, interpolation);
    const Landed at = FindWhite(canvas);
    const double sx = double(frame.width) / picture.width;
    const double sy = double(frame.height) / picture.height;
    if (sy < sx) {
        EXPECT_EQ(at.top, 0);
        EXPECT_EQ(at.bottom, frame.height - 1) << "the full height";
        const double exact = std::max(1.0, picture.width * sy);  // never narrower than a pixel
        EXPECT_LE(std::abs((at.right - at.left + 1) - exact), 0.5 + 1e-9) << exact;
        EXPECT_LE(std::abs(at.left - (frame.width - 1 - at.right)), 1) << "centred across";
    } else {
        EXPECT_EQ(at.left, 0);
        EXPECT_EQ(at.right, frame.width - 1) << "the full width";
        const double exact = std::max(1.0, picture.height * sx);
        EXPECT_LE(std::abs((at.bottom - at.top + 1) - exact), 0.5 + 1e-9) << exact;
        EXPECT_LE(std::abs(at.top - (frame.height - 1 - at.bottom)), 1) << "centred down";
    }
    cv::Mat red;
    cv::inRange(canvas, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
    EXPECT_EQ(cv::countNonZero(red), 0) << "the bars are painted black";
}

} // namespace

TEST(Letterbox, TheFittedPictureFillsItsSide)
{
    struct Case { const char* name; cv::Size picture; cv::Size frame; };
    const Case cases[] = {
        {"550 high into 720: 719.99 once cut to 719", {400, 550}, {1280, 720}},
        {"a turned camera picture", {1080, 1920}, {1920, 1080}},
        {"a turned 4:3 picture", {480, 640}, {640, 480}},
        {"wider than the frame", {640, 240}, {320, 240}},
        {"a picture of odd size into an odd frame", {333, 777}, {101, 75}},
        {"one pixel high", {500, 1}, {320, 240}},
        {"one pixel wide", {1, 500}, {320, 240}},
        {"a smaller picture, enlarged", {49, 97}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFillsItsSide(c.picture, c.frame, cv::INTER_AREA);
        ExpectFillsItsSide(c.picture, c.frame, cv::INTER_LINEAR);
    }
}

// Every picture height from 1 to 2000 into the recording sizes, and every
// width into the same frames turned upright: the float product fell short
// for about one size in fifty. The place Letterbox draws into is checked;
// the table above checks the drawing.
TEST(Letterbox, NoSizeLeavesALineAtItsEdge)
{
    const cv::Size frames[] = {{1280, 720}, {1920, 1080}, {640, 480}, {352, 288}, {1600, 1200}};
    for (const cv::Size frame : frames) {
        for (const bool upright : {false, true}) {
            const cv::Size f = upright ? cv::Size(frame.height, frame.width) : frame;
            for (int length = 1; length <= 2000; ++length) {
                for (const int other : {1, length / 3, length / 2, length * 2 / 3}) {
                    // Tall pictures into a wide frame, wide ones into an upright one.
                    const cv::Size p = upright ? cv::Size(length, std::max(1, other))
                                               : cv::Size(std::max(1, other), length);
                    const cv::Rect r = LetterboxRect(p, f);
                    const double sx = double(f.width) / p.width, sy = double(f.height) / p.height;
                    const bool heightNearer = sy < sx;
                    const double exact = std::max(1.0, heightNearer ? p.width * sy : p.height * sx);
                    const int fitted = heightNearer ? r.width : r.height;
                    const bool fills = heightNearer ? r.y == 0 && r.height == f.height : r.x == 0 && r.width == f.width;
                    const bool centred = heightNearer ? std::abs(r.x - (f.width - r.x - r.width)) <= 1
                                                      : std::abs(r.y - (f.height - r.y - r.height)) <= 1;
                    if (!fills || std::abs(fitted - exact) > 0.5 + 1e-9 || !centred) {
                        ADD_FAILURE() << p.width << "x" << p.height << " into " << f.width << "x" << f.height
                                      << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
                        return;
                    }
                }
            }
        }
    }
    // The size that showed the line: 550 high into 720.
    EXPECT_EQ(LetterboxRect(cv::Size(400, 550), cv::Size(1280, 720)), cv::Rect(378, 0, 524, 720));
}
