/*
 * Checks drawing an outline around documents found in a camera frame. The tests run the detector
 * directly on a synthetic desk scene, then let the drawing functions work on a frame with the same
 * pixels, and require equal rectangles and paint in the right places. With nothing found, the
 * whole frame is outlined; a frame without a picture gives an empty result. The drawing changes
 * the frame in place, so the untouched scene is kept for comparison.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frames/DocumentOutline.h"
#include "imaging/DeskScene.h"
#include "imaging/detection/DocumentDetection.h"

namespace {

using qvcam::CBGR24Data;

const cv::Vec3b kBlue(255, 0, 0);
constexpr float kRatio = 0.03f;  // the display's default

// ASSERT_TRUE needs a function returning void, and a failure leaves only this helper. SetData gets
// no row stride, so the image must be continuous.
void Load(CBGR24Data& frame, const cv::Mat& image)
{
    ASSERT_TRUE(frame.SetData(image.data, image.cols, image.rows));
}

cv::Mat Pixels(CBGR24Data& frame)
{
    return cv::Mat(frame.Height(), frame.Width(), CV_8UC3, frame.Data());
}

// Drawing only ever paints the colour: every changed pixel has it.
int PaintedPixels(const cv::Mat& before, const cv::Mat& after, bool& onlyColour)
{
    int painted = 0;
    onlyColour = true;
    for (int y = 0; y < before.rows; ++y)
        for (int x = 0; x < before.cols; ++x)
            if (before.at<cv::Vec3b>(y, x) != after.at<cv::Vec3b>(y, x)) {
                ++painted;
                onlyColour = onlyColour && after.at<cv::Vec3b>(y, x) == kBlue;
            }
    return painted;
}

// Corners must be painted and the centre must not, which tells an outline from a filled shape.
// Corners of a turned rectangle can fall outside the frame, and those are skipped.
void ExpectOutlined(const cv::Mat& before, const cv::Mat& after, const cv::RotatedRect& rect, const char* name)
{
    bool onlyColour = false;
    EXPECT_GT(PaintedPixels(before, after, onlyColour), 0) << name;
    EXPECT_TRUE(onlyColour) << name;
    cv::Point2f corners[4];
    rect.points(corners);
    for (const cv::Point2f& c : corners) {
        const cv::Point p(cvRound(c.x), cvRound(c.y));
        if (cv::Rect(0, 0, after.cols, after.rows).contains(p)) {
            EXPECT_EQ(after.at<cv::Vec3b>(p), kBlue) << name << " corner " << p;
        }
    }
    EXPECT_EQ(after.at<cv::Vec3b>(rect.center), before.at<cv::Vec3b>(rect.center)) << name << ": centre painted";
}

TEST(RotateOutlinePoint, TurnsAboutTheCentreAndRoundsTowardZero)
{
    struct Case {
        const char* name;
        cv::Point2f point;
        cv::RotatedRect rect;
        cv::Point expected;
    };
    // The results fit adding 0.5 and then cutting off the fraction: 4.7 gives 5.2 and so 5, while
    // -1.2 gives -0.7 and so 0, not -1. In the quarter turn, the offset (2, 0) from the centre
    // becomes (0, 2).
    const Case cases[] = {
        {"upright: rounded half up", {3.2f, 4.7f}, {{0, 0}, {4, 4}, 0}, {3, 5}},
        {"quarter turn clockwise", {12, 10}, {{10, 10}, {4, 2}, 90}, {10, 12}},
        {"quarter turn back", {11, 10}, {{10, 10}, {4, 2}, -90}, {10, 9}},
        {"small negative values go to 0", {-1.2f, -0.4f}, {{0, 0}, {4, 4}, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RotateOutlinePoint(c.point, c.rect), c.expected) << c.name;
}

TEST(DrawDocumentOutline, DetectionScaleDropsAboveFiveMegapixels)
{
    EXPECT_FLOAT_EQ(OutlineDetectionScale(1920, 1080), 0.2f);
    // 2592 x 1944 is 5038848 pixels and still gets the finer scale; one more row, 5041440 pixels,
    // drops it to 0.1.
    EXPECT_FLOAT_EQ(OutlineDetectionScale(2592, 1944), 0.2f);
    EXPECT_FLOAT_EQ(OutlineDetectionScale(2592, 1945), 0.1f);
}

TEST(DrawDocumentOutline, OutlinesTheDetectedDocument)
{
    const cv::Mat scene = deskscene::Frame(cv::Size(640, 480), deskscene::RotatedQuad({320, 240}, {300, 220}, -10));
    cv::RotatedRect detected;
    // The reference call uses 0.2, the scale for small frames, since the rectangles are compared
    // for exact equality. The detector gets a clone so that the scene stays a clean reference.
    ASSERT_TRUE(DetectDocument(detected, 9, 3, 0.2f, kRatio, scene.clone(), 8.0));

    CBGR24Data frame;
    Load(frame, scene);
    const cv::RotatedRect drawn = DrawDocumentOutline(frame, kRatio, cv::Scalar(255, 0, 0));
    EXPECT_EQ(drawn.center, detected.center);
    EXPECT_EQ(drawn.size, detected.size);
    EXPECT_EQ(drawn.angle, detected.angle);
    ExpectOutlined(scene, Pixels(frame), drawn, "one page");
}

TEST(DrawDocumentOutline, NothingFoundOutlinesTheWholeFrame)
{
    struct Case {
        const char* name;
        cv::Size size;
        cv::Point2f centre;
    };
    const Case cases[] = {
        {"even size", {200, 150}, {100, 75}},
        {"odd size: the centre is halved in whole pixels", {201, 151}, {100, 75}},
    };
    for (const Case& c : cases) {
        const cv::Mat empty(c.size, CV_8UC3, cv::Scalar(60, 70, 90));
        CBGR24Data frame;
        Load(frame, empty);
        const cv::RotatedRect drawn = DrawDocumentOutline(frame, kRatio, cv::Scalar(255, 0, 0));
        EXPECT_EQ(drawn.center, c.centre) << c.name;
        EXPECT_EQ(drawn.size, cv::Size2f(c.size)) << c.name;
        EXPECT_EQ(drawn.angle, 0) << c.name;

        // The 9-pixel line runs along the border, half of it outside.
        const cv::Mat after = Pixels(frame);
        const int w = c.size.width, h = c.size.height;
        // At width 200 the right edge lies on x = 200, so a 9-pixel line covers 196 to 204, of
        // which 196 to 199 are in the frame. Four pixels can thus be expected on all sides, and
        // the untouched area is checked from 6 pixels in, leaving slack between.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(after.at<cv::Vec3b>(h / 2, i), kBlue) << c.name << " left " << i;
            EXPECT_EQ(after.at<cv::Vec3b>(h / 2, w - 1 - i), kBlue) << c.name << " right " << i;
            EXPECT_EQ(after.at<cv::Vec3b>(i, w / 2), kBlue) << c.name << " top " << i;
            EXPECT_EQ(after.at<cv::Vec3b>(h - 1 - i, w / 2), kBlue) << c.name << " bottom " << i;
        }
        const cv::Rect inside(6, 6, w - 12, h - 12);
        EXPECT_EQ(cv::norm(after(inside), empty(inside), cv::NORM_INF), 0) << c.name;
    }
}

TEST(DrawDocumentOutlines, OutlinesEveryDetectedDocument)
{
    const cv::Size size(640, 480);
    const std::array<deskscene::Quad, 2> pages = {deskscene::RotatedQuad({170, 240}, {200, 280}, -8),
                                                  deskscene::RotatedQuad({470, 240}, {200, 280}, 6)};
    const cv::Mat scene = deskscene::Frame(size, pages);
    std::vector<cv::RotatedRect> detected;
    ASSERT_TRUE(DetectDocuments(detected, 9, 3, 0.2f, kRatio, scene.clone(), 8.0));
    ASSERT_EQ(detected.size(), 2u);

    CBGR24Data frame;
    Load(frame, scene);
    const std::vector<cv::RotatedRect> drawn = DrawDocumentOutlines(frame, kRatio, cv::Scalar(255, 0, 0));
    ASSERT_EQ(drawn.size(), detected.size());
    // The order of the drawn rectangles must match the detector's. Both outlines are in the frame
    // by now, so the pixel count covers the two together and the corner checks tell the pages
    // apart.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].center, detected[i].center) << i;
        EXPECT_EQ(drawn[i].size, detected[i].size) << i;
        ExpectOutlined(scene, Pixels(frame), drawn[i], "two pages");
    }

    const cv::Mat empty(150, 200, CV_8UC3, cv::Scalar(60, 70, 90));
    CBGR24Data plain;
    Load(plain, empty);
    const std::vector<cv::RotatedRect> whole = DrawDocumentOutlines(plain, kRatio, cv::Scalar(255, 0, 0));
    // The fallback is a single rectangle, so callers get an empty list only for a frame without a
    // picture.
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].size, cv::Size2f(200, 150));
}

TEST(DrawDocumentOutline, FrameWithoutPictureDrawsNothing)
{
    CBGR24Data frame;
    EXPECT_EQ(DrawDocumentOutline(frame, kRatio, cv::Scalar(255, 0, 0)).size, cv::Size2f(0, 0));
    EXPECT_TRUE(DrawDocumentOutlines(frame, kRatio, cv::Scalar(255, 0, 0)).empty());
}

} // namespace
