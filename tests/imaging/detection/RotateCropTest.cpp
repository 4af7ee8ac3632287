#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/RotateCrop.h"

namespace {

// A pattern of coloured blocks, smooth enough that two bilinear resamplings
// keep it recognisable pixel by pixel.
cv::Mat Pattern(cv::Size size)
{
    cv::Mat pattern(size, CV_8UC3);
    cv::RNG rng(3);
    for (int y = 0; y < size.height; y += 16)
        for (int x = 0; x < size.width; x += 16)
            pattern(cv::Rect(x, y, 16, 16) & cv::Rect(cv::Point(), size))
                .setTo(cv::Scalar(rng.uniform(30, 220), rng.uniform(30, 220), rng.uniform(30, 220)));
    cv::GaussianBlur(pattern, pattern, cv::Size(5, 5), 0);
    return pattern;
}

// Places the pattern on a grey canvas turned by `turn` degrees about `centre`,
// its pixel (u, v) at offset (u - hx, v - hy) before the turn.
cv::Mat PlaceTurned(const cv::Mat& pattern, cv::Size canvas, cv::Point2f centre, float turn, double hx, double hy)
{
    const double a = turn * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, centre.x - c * hx + s * hy, s, c, centre.y - s * hx - c * hy);
    cv::Mat out(canvas, CV_8UC3, cv::Scalar::all(128));
    cv::warpAffine(pattern, out, m, canvas, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return out;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b, int inset)
{
    const cv::Rect inner(inset, inset, a.cols - 2 * inset, a.rows - 2 * inset);
    cv::Mat d;
    cv::absdiff(a(inner), b(inner), d);
    return cv::mean(d.reshape(1))[0];
}

} // namespace

TEST(RotateCropImage, CutsATurnedRectangleBackOutUpright)
{
    // The rectangle's angle decides how the cut is turned: within 45 degrees
    // of upright it keeps width x height (whole pixels, centred on them);
    // steeper ones come out turned the short way round with the sides
    // exchanged (centred on the exact sides).
    struct Case {
        float angle;
        float turn;    // how the content lies in the frame
        bool swapped;  // output is height x width
    };
    const Case cases[] = {{-30, -30, false}, {0, 0, false}, {-45, -45, false}, {-80, 10, true}, {60, -30, true}};
    const cv::Size2f rectSize(300.6f, 200.4f);
    for (const Case& c : cases) {
        const cv::Size outSize = c.swapped ? cv::Size(200, 300) : cv::Size(300, 200);
        const cv::Mat pattern = Pattern(outSize);
        const cv::Point2f centre(400.5f, 300.25f);
        const double hx = c.swapped ? rectSize.height / 2 : 150.0;
        const double hy = c.swapped ? rectSize.width / 2 : 100.0;
        const cv::Mat frame = PlaceTurned(pattern, cv::Size(800, 600), centre, c.turn, hx, hy);
        const cv::Mat cut = RotateCropImage(frame, cv::RotatedRect(centre, rectSize, c.angle));
        ASSERT_EQ(cut.size(), outSize) << c.angle;
        ASSERT_EQ(cut.type(), CV_8UC3);
        EXPECT_LT(MeanDifference(cut, pattern, 3), 3.0) << c.angle;
    }
}

TEST(RotateCropImage, PartsBeyondTheFrameComeOutWhite)
{
    // Reaches 20 pixels beyond the right edge of a 200-wide grey frame.
    const cv::Mat frame(100, 200, CV_8UC3, cv::Scalar::all(90));
    const cv::Mat cut = RotateCropImage(frame, cv::RotatedRect(cv::Point2f(170, 50), cv::Size2f(100, 40), 0));
    ASSERT_EQ(cut.size(), cv::Size(100, 40));
    // Columns 0..78 read the frame (x 120..198.x), the last 20 lie outside.
    EXPECT_EQ(cv::mean(cut.colRange(0, 79))[0], 90);
    EXPECT_EQ(cv::mean(cut.colRange(80, 100)), cv::Scalar(255, 255, 255));
    const cv::Mat grey(100, 200, CV_8UC1, cv::Scalar(90));
    const cv::Mat greyCut = RotateCropImage(grey, cv::RotatedRect(cv::Point2f(170, 50), cv::Size2f(100, 40), 0));
    ASSERT_EQ(greyCut.type(), CV_8UC1);
    EXPECT_EQ(cv::mean(greyCut.colRange(80, 100))[0], 255);
}

TEST(RotateCropImage, NoCutBelowOnePixelOrWithoutAnImage)
{
    const cv::Mat frame(100, 200, CV_8UC3, cv::Scalar::all(90));
    EXPECT_TRUE(RotateCropImage(frame, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(0.8f, 30), -10)).empty());
    EXPECT_TRUE(RotateCropImage(frame, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(30, -4), -10)).empty());
    EXPECT_TRUE(RotateCropImage(cv::Mat(), cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(30, 30), 0)).empty());
    EXPECT_EQ(RotateCropImage(frame, cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(1, 1), 0)).size(), cv::Size(1, 1));
    // The worker has no size guard of its own but still yields nothing.
    EXPECT_TRUE(RotateCropImageRemap(cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(0.5f, 9), 0), frame).empty());
}

TEST(CropRect, ClampsToTheImage)
{
    cv::Mat image(40, 60, CV_8UC3);
    cv::randu(image, 0, 255);
    struct Case {
        int x, y, width, height;
        bool appended;
        cv::Rect part;
    };
    const Case cases[] = {
        {-10, 5, 100, 50, true, cv::Rect(0, 5, 60, 35)},
        {10, 10, 20, 15, true, cv::Rect(10, 10, 20, 15)},
        {-50, 0, 40, 40, false, {}},   // wholly left of the image
        {60, 0, 10, 10, false, {}},    // starts at the right edge
        {5, 5, 0, 10, false, {}},
        {2000000000, 0, 2000000000, 10, false, {}},  // no wrap-around
    };
    for (const Case& c : cases) {
        std::vector<cv::Mat> out(1);
        EXPECT_EQ(CropRect(image, out, c.x, c.y, c.width, c.height), c.appended) << c.x << "," << c.y;
        ASSERT_EQ(out.size(), c.appended ? 2u : 1u);
        if (c.appended) {
            EXPECT_EQ(cv::norm(out[1], image(c.part), cv::NORM_INF), 0.0);
            EXPECT_NE(out[1].data, image.data) << "a copy, not a view";
        }
    }
    std::vector<cv::Mat> out;
    EXPECT_FALSE(CropRect(cv::Mat(), out, 0, 0, 10, 10));
    EXPECT_TRUE(out.empty());
}
