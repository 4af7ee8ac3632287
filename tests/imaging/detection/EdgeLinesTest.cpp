/*
 * Checks the path from a photographed page to the perspective transform that straightens it, and
 * the line functions on their own. In the page tests a synthetic frame goes through
 * DetectDocument, and the rotated rectangle it gives is passed with the same frame and arguments
 * to FindEdgeLines, which returns a matrix from frame pixels to output pixels and writes the
 * output size through its first parameter. The matrix is judged by where it carries known corners;
 * an empty one means there is no transform. Blank frames with hand-made rectangles cover the
 * fallback and failure cases, and the last three tests use small hand-made masks, points and
 * records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/DeskScene.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeLines.h"

namespace {
constexpr const DetectionArguments& kArgs = kCaptureDetection;
}

using namespace deskscene;

namespace {

const cv::Size kFrame(1600, 1200);

// Where the transform puts each point.
std::vector<cv::Point2f> Map(const cv::Mat& transform, const Quad& quad)
{
    // perspectiveTransform works on a vector of points and divides by the third homogeneous
    // coordinate, so the results are plain output pixels in the quad's own corner order.
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(std::vector<cv::Point2f>(quad.begin(), quad.end()), out, transform);
    return out;
}

// Detects first, then refines: FindEdgeLines needs the rectangle as its starting point. If
// detection fails the result is empty and size keeps the caller's value, so callers check the
// matrix before they use the size.
cv::Mat Straighten(const cv::Mat& frame, cv::Size& size, int margin = 0)
{
    cv::RotatedRect rect;
    if (!DetectDocument(rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, kArgs.minAreaRatio, frame,
            kArgs.thresholdFactor))
        return {};
    return FindEdgeLines(
        size, margin, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, frame, kArgs.thresholdFactor);
}

} // namespace

TEST(FindEdgeLines, UndoesAKnownPerspective)
{
    // Pages photographed slightly askew: each quad is the page's true outline.
    // The transform must carry its corners (top left, top right, bottom
    // right, bottom left as the page lies) onto the output's corners. At
    // scale 0.2 a line is placed to the nearest working pixel (5 frame
    // pixels) and 0.2 degrees, so single corners may be off by a few pixels,
    // but on average they land within 3 pixels and without a bias.
    const Quad pages[] = {
        {cv::Point2f(420, 260), {1230, 300}, {1180, 1010}, {380, 960}},
        {cv::Point2f(300, 200), {1300, 200}, {1300, 1000}, {300, 1000}},
        {cv::Point2f(500, 150), {1250, 330}, {1090, 1080}, {330, 900}},
        {cv::Point2f(610, 140), {1190, 170}, {1240, 1060}, {560, 1080}},
        {cv::Point2f(350, 420), {1150, 230}, {1290, 830}, {470, 1010}},
    };
    // The signed sums and the distance sum catch different errors. Offsets of +3 and -3 cancel in
    // sumX but still count as 6 in sumDistance, while a small shift shared by all 20 corners shows
    // up in the signed means.
    double sumX = 0, sumY = 0, sumDistance = 0;
    int count = 0;
    for (const Quad& page : pages) {
        // count grows by four per page, so the last argument runs 11, 15, 19, 23, 27 and differs
        // for each page; count / 4 in the messages below is the page's index for the same reason.
        const cv::Mat frame = Frame(kFrame, page, 11 + count);
        cv::Size size;
        const cv::Mat transform = Straighten(frame, size);
        ASSERT_FALSE(transform.empty());
        ASSERT_EQ(transform.type(), CV_64F);
        const std::vector<cv::Point2f> mapped = Map(transform, page);
        // Pixel centres run from 0 to width - 1, so the last column, not the width itself, is
        // where the right-hand corners belong.
        const float right = size.width - 1.0f, bottom = size.height - 1.0f;
        const cv::Point2f expected[4] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
        for (int i = 0; i < 4; ++i) {
            const cv::Point2f d = mapped[i] - expected[i];
            EXPECT_LT(std::fabs(d.x), 7.5f) << "page " << count / 4 << " corner " << i;
            EXPECT_LT(std::fabs(d.y), 7.5f) << "page " << count / 4 << " corner " << i;
            sumX += d.x;
            sumY += d.y;
            sumDistance += cv::norm(d);
            ++count;
        }
    }
    EXPECT_LT(sumDistance / count, 3.0);
    EXPECT_LT(std::fabs(sumX / count), 1.0) << "corners pushed to one side";
    EXPECT_LT(std::fabs(sumY / count), 1.0) << "corners pushed to one side";
}

TEST(FindEdgeLines, WarpedPageFillsTheOutput)
{
    const Quad page {cv::Point2f(420, 260), {1230, 300}, {1180, 1010}, {380, 960}};
    const cv::Mat frame = Frame(kFrame, page);
    cv::Size size;
    const cv::Mat transform = Straighten(frame, size);
    ASSERT_FALSE(transform.empty());
    cv::Mat out;
    // Without WARP_INVERSE_MAP the matrix is read as frame to output, the direction FindEdgeLines
    // returns. Output pixels that fall outside the frame become black, so they would fail the
    // brightness check just as desk does.
    cv::warpPerspective(frame, out, transform, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    // Paper everywhere along the output's edges (a few pixels in), no desk.
    cv::Mat grey;
    cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
    const int in = 6;
    // Four strips 3 pixels thick, each leaving 6 pixels to its border: the top one covers rows 6
    // to 8, the bottom one rows height - 9 to height - 7. The slack allows for sides placed a few
    // pixels off.
    for (const cv::Rect& strip :
        {cv::Rect(in, in, size.width - 2 * in, 3), cv::Rect(in, size.height - in - 3, size.width - 2 * in, 3),
            cv::Rect(in, in, 3, size.height - 2 * in), cv::Rect(size.width - in - 3, in, 3, size.height - 2 * in)}) {
        double lowest = 0;
        cv::minMaxLoc(grey(strip), &lowest);
        EXPECT_GT(lowest, 150) << strip;
    }
}

TEST(FindEdgeLines, UprightPageIsNotTurnedAndMarginCropsEverySide)
{
    const Quad page = RotatedQuad({800, 600}, {900, 700}, 0);
    const cv::Mat frame = Frame(kFrame, page);
    cv::RotatedRect rect;
    // One detection serves both calls below, so the margin is the only thing that differs between
    // them.
    ASSERT_TRUE(DetectDocument(rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, kArgs.minAreaRatio, frame,
        kArgs.thresholdFactor));
    cv::Size plain, cropped;
    const cv::Mat t0 = FindEdgeLines(
        plain, 0, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, frame, kArgs.thresholdFactor);
    const cv::Mat t5 = FindEdgeLines(
        cropped, 5, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, frame, kArgs.thresholdFactor);
    ASSERT_FALSE(t0.empty());
    ASSERT_FALSE(t5.empty());
    EXPECT_NEAR(plain.width, 900, 6);
    EXPECT_NEAR(plain.height, 700, 6);
    // The margin comes off both ends of each dimension: 5 pixels a side takes 10 from the width
    // and 10 from the height.
    EXPECT_EQ(cropped, cv::Size(plain.width - 10, plain.height - 10));
    // Top left stays top left, and the margin moves everything 5 pixels.
    const std::vector<cv::Point2f> a = Map(t0, page);
    const std::vector<cv::Point2f> b = Map(t5, page);
    // A transform that turned the page by a quarter or half would carry this corner to another
    // corner of the output, hundreds of pixels away.
    EXPECT_LT(cv::norm(a[0]), 6.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(b[i].x, a[i].x - 5, 1e-3);
        EXPECT_NEAR(b[i].y, a[i].y - 5, 1e-3);
    }
}

TEST(FindEdgeLines, SidesWithoutEdgesFollowTheDetectedRectangle)
{
    // No edge anywhere: every side falls back to the rectangle's own side, so
    // the transform simply turns the rectangle upright.
    const cv::Mat blank(1200, 1600, CV_8UC3, cv::Scalar(120, 120, 120));
    const cv::RotatedRect rect(cv::Point2f(800, 600), cv::Size2f(600, 400), -30);
    cv::Size size;
    const cv::Mat transform = FindEdgeLines(
        size, 0, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, blank, kArgs.thresholdFactor);
    ASSERT_FALSE(transform.empty());
    EXPECT_NEAR(size.width, 600, 1); // the side lengths truncated
    EXPECT_NEAR(size.height, 400, 1);
    cv::Point2f corners[4];
    rect.points(corners); // bottom left, top left, top right, bottom right
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(std::vector<cv::Point2f>(corners, corners + 4), mapped, transform);
    const float right = size.width - 1.0f, bottom = size.height - 1.0f;
    // Listed in the order of points(), not clockwise from the top left as in the other tests. Here
    // corners[0] is about (640, 923) and must land at the output's bottom left.
    const cv::Point2f expected[4] = {{0, bottom}, {0, 0}, {right, 0}, {right, bottom}};
    for (int i = 0; i < 4; ++i) {
        // Far tighter than the 7.5 pixels allowed for detected lines: the fallback takes its sides
        // from the rectangle, so no rounding to working pixels enters.
        EXPECT_NEAR(mapped[i].x, expected[i].x, 0.05) << i;
        EXPECT_NEAR(mapped[i].y, expected[i].y, 0.05) << i;
    }
}

TEST(FindEdgeLines, NothingLeftAfterTheMarginGivesNoTransform)
{
    const cv::Mat blank(600, 800, CV_8UC3, cv::Scalar::all(120));
    const cv::RotatedRect rect(cv::Point2f(400, 300), cv::Size2f(60, 40), -10);
    // Starts at a non-empty value so that the last check proves the size was reset to 0 x 0, not
    // merely left alone.
    cv::Size size(5, 5);
    // A margin of 20 takes 40 from each dimension: the 60 x 40 rectangle keeps some width but no
    // height.
    EXPECT_TRUE(FindEdgeLines(
        size, 20, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, blank, kArgs.thresholdFactor)
                    .empty());
    EXPECT_TRUE(FindEdgeLines(size, 0, cv::RotatedRect(), kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, blank,
        kArgs.thresholdFactor)
                    .empty());
    EXPECT_TRUE(FindEdgeLines(
        size, 0, rect, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, cv::Mat(), kArgs.thresholdFactor)
                    .empty());
    EXPECT_TRUE(FindEdgeLines(size, 0, rect, 8, 3, 0.2f, blank, 8.0).empty()); // even median aperture
    EXPECT_EQ(size, cv::Size());
}

TEST(VoteLines, FindsTheStrongestLineInTheWindow)
{
    // A line at normal angle 80 degrees, rho 60: x cos + y sin = 60.
    const double theta = 80 * std::numbers::pi / 180;
    cv::Mat mask = cv::Mat::zeros(100, 150, CV_8U);
    for (int x = 0; x < 150; ++x) {
        // Solves the line equation for y in each column. From x = 0 to 149, y falls from 61 to 35,
        // so the line stays inside the mask and sets 150 pixels, well above the floor of 20 votes
        // used below.
        const int y = cvRound((60 - x * std::cos(theta)) / std::sin(theta));
        if (y >= 0 && y < 100)
            mask.at<uchar>(y, x) = 255;
    }
    mask.at<uchar>(90, 10) = 255; // a stray
    const double step = 0.2 * std::numbers::pi / 180;
    // Two old records go in, so a size of 1 afterwards shows that the vector is replaced, not
    // appended to.
    std::vector<LineRecord> found {LineRecord {}, LineRecord {}};
    VoteLines(mask, found, 20, 1.0, step, 70 * std::numbers::pi / 180, 90 * std::numbers::pi / 180);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].theta, theta, 2 * step);
    EXPECT_NEAR(found[0].rho, 60, 1.0);
    // The direction is the unit normal (cos, sin) turned by a quarter, which gives (-sin, cos).
    EXPECT_NEAR(found[0].directionX, -std::sin(found[0].theta), 1e-6);
    EXPECT_NEAR(found[0].directionY, std::cos(found[0].theta), 1e-6);
    EXPECT_NEAR(
        found[0].pointX * std::cos(found[0].theta) + found[0].pointY * std::sin(found[0].theta), found[0].rho, 1e-3);
    // This cannot be a plain count of pixels, since the mask has only 151 set.
    EXPECT_EQ(found[0].score, 255);

    // Outside the window, below the vote floor or with nothing set: no line.
    VoteLines(mask, found, 20, 1.0, step, 20 * std::numbers::pi / 180, 40 * std::numbers::pi / 180);
    EXPECT_TRUE(found.empty());
    // The floor of 1000 is more than the mask's 151 set pixels, so the line is rejected although
    // the window contains it.
    VoteLines(mask, found, 1000, 1.0, step, 70 * std::numbers::pi / 180, 90 * std::numbers::pi / 180);
    EXPECT_TRUE(found.empty());
    VoteLines(cv::Mat::zeros(100, 150, CV_8U), found, 0, 1.0, step, 0, 1);
    EXPECT_TRUE(found.empty());
    VoteLines(cv::Mat(), found, 0, 1.0, step, 0, 1);
    EXPECT_TRUE(found.empty());
}

TEST(LineThroughPoints, BothPointsLieOnTheLine)
{
    // Horizontal, vertical, through the origin (rho 0), running leftwards, and with negative
    // coordinates.
    const float cases[][4] = {{10, 20, 110, 20}, {30, 5, 30, 95}, {0, 0, 40, 30}, {50, 10, 10, 70}, {-5, 3, 7, -9}};
    for (const auto& c : cases) {
        const LineRecord line = LineThroughPoints(c[0], c[1], c[2], c[3]);
        for (int p = 0; p < 2; ++p) {
            const double x = c[2 * p], y = c[2 * p + 1];
            EXPECT_NEAR(x * std::cos(line.theta) + y * std::sin(line.theta), line.rho, 1e-4);
        }
        const double length = std::hypot(c[2] - c[0], c[3] - c[1]);
        // The direction is a unit vector from the first point to the second, sign included: (0, 0)
        // to (40, 30) has length 50 and gives (0.8, 0.6), while (50, 10) to (10, 70) must give a
        // negative x.
        EXPECT_NEAR(line.directionX, (c[2] - c[0]) / length, 1e-6);
        EXPECT_NEAR(line.directionY, (c[3] - c[1]) / length, 1e-6);
        EXPECT_EQ(line.pointX, c[0]);
        EXPECT_EQ(line.score, 0);
    }
    // A horizontal line has its normal straight down.
    EXPECT_NEAR(LineThroughPoints(0, 7, 9, 7).theta, std::numbers::pi / 2, 1e-12);
    // The angle -pi/2 with rho -7 would describe the same line; these two checks pin down the form
    // with the positive distance.
    EXPECT_NEAR(LineThroughPoints(0, 7, 9, 7).rho, 7, 1e-12);
}

TEST(CompareLineScore, HighestFirstAndEqualIsUnordered)
{
    LineRecord a, b;
    a.score = 200;
    b.score = 100;
    EXPECT_TRUE(CompareLineScore(a, b));
    EXPECT_FALSE(CompareLineScore(b, a));
    b.score = 200;
    // Equal scores must compare false both ways, because std::sort requires a strict weak ordering
    // and its behaviour is undefined without one.
    EXPECT_FALSE(CompareLineScore(a, b));
    EXPECT_FALSE(CompareLineScore(b, a));
}
