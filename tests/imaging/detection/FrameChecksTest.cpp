/*
 * Exercises three decisions taken on camera frames: whether two frames are close enough to count
 * as still, whether a document fills enough of a frame, and whether it can be cut out with a
 * margin. Drawn desk scenes supply the frames, and DetectDocument runs first with the same
 * settings, so its rectangle gives the share and the cut size that the checks expect. Refusals are
 * tested beside successes, down to the caller's output staying untouched.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "imaging/DeskScene.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/FrameChecks.h"
#include "imaging/detection/RotateCrop.h"

using namespace deskscene;

TEST(FramesStable, CountsPixelsChangedByMoreThanFifty)
{
    // 100 x 100 frames: 5 % is 500 pixels.
    const cv::Mat base(100, 100, CV_8UC3, cv::Scalar(100, 100, 100));
    struct Case {
        const char* name;
        int changed;   // pixels changed, in the blue channel only
        int by;
        bool stable;
    };
    const Case cases[] = {
        {"identical", 0, 0, true},
        {"exactly 5 %", 500, 60, true},
        {"5 % and one pixel", 501, 60, false},
        {"everything by exactly 50", 10000, 50, true},
        {"everything by 51", 10000, 51, false},
        {"everything darker by 60", 10000, -60, false},
    };
    // The changed pixels fill the frame row by row: 501 of them are five full rows and one pixel
    // of the sixth. As blue alone moves, a change in a single channel is enough to count the
    // pixel.
    for (const Case& c : cases) {
        cv::Mat other = base.clone();
        for (int i = 0; i < c.changed; ++i)
            other.at<cv::Vec3b>(i / 100, i % 100)[0] = cv::saturate_cast<uchar>(100 + c.by);
        EXPECT_EQ(FramesStable(base, other, 0.05f), c.stable) << c.name;
        // The swapped call must give the same verdict, so brighter and darker changes weigh alike.
        EXPECT_EQ(FramesStable(other, base, 0.05f), c.stable) << c.name;
    }
    cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(10)), greyMoved = grey.clone();
    // 10 x 10 pixels are 100 of 10000, or 1 %, which lies between the two limits of 0.5 % and 1.1
    // % below.
    greyMoved(cv::Rect(0, 0, 10, 10)).setTo(200);
    EXPECT_FALSE(FramesStable(grey, greyMoved, 0.005f));
    EXPECT_TRUE(FramesStable(grey, greyMoved, 0.011f));
}

TEST(FramesStable, FramesThatCannotBeComparedCountAsMoving)
{
    // Each frame below differs from this one in a single respect: width, height, channel count or
    // depth. Two empty frames are equal, yet still count as moving.
    const cv::Mat a(100, 100, CV_8UC3, cv::Scalar::all(100));
    EXPECT_FALSE(FramesStable(a, cv::Mat(100, 101, CV_8UC3, cv::Scalar::all(100)), 0.05f));
    EXPECT_FALSE(FramesStable(a, cv::Mat(101, 100, CV_8UC3, cv::Scalar::all(100)), 0.05f));
    EXPECT_FALSE(FramesStable(a, cv::Mat(100, 100, CV_8UC1, cv::Scalar(100)), 0.05f));
    EXPECT_FALSE(FramesStable(a, cv::Mat(), 0.05f));
    EXPECT_FALSE(FramesStable(cv::Mat(), cv::Mat(), 0.05f));
    EXPECT_FALSE(FramesStable(a, cv::Mat(100, 100, CV_16UC3, cv::Scalar::all(100)), 0.05f));
}

TEST(DocumentPresent, NeedsADocumentLargerThanTheShare)
{
    const cv::Mat frame = Frame(cv::Size(800, 600), RotatedQuad({400, 300}, {300, 380}, -15));
    cv::RotatedRect rect;
    ASSERT_TRUE(DetectDocument(rect, 9, 3, 0.2f, 0.03f, frame, 8.0));
    // The share comes from the detected rectangle, not the drawn one, so the limit can be set
    // exactly on it and a hair below it.
    const double share = rect.size.width * rect.size.height / (800.0 * 600.0);
    ASSERT_GT(share, 0.2);
    EXPECT_TRUE(DocumentPresent(9, 3, frame, 0.04, 8.0));
    EXPECT_TRUE(DocumentPresent(9, 3, frame, share * 0.999, 8.0));
    EXPECT_FALSE(DocumentPresent(9, 3, frame, share, 8.0)) << "strictly more than the share";

    EXPECT_FALSE(DocumentPresent(9, 3, Expose(Desk(cv::Size(800, 600), 5), 6), 0.04, 8.0));
    EXPECT_FALSE(DocumentPresent(9, 3, cv::Mat(), 0.04, 8.0));
}

TEST(CropDetectedDocument, CutsTheCardWithItsMargin)
{
    const cv::Mat frame = Frame(cv::Size(1200, 900), RotatedQuad({600, 450}, {640, 420}, -12));
    cv::RotatedRect rect;
    ASSERT_TRUE(DetectDocument(rect, 9, 3, 0.2f, 0.03f, frame, 8.0));
    const cv::Size full = RotateCropImage(frame, rect).size();

    cv::Mat inner, outer;
    ASSERT_TRUE(CropDetectedDocument(inner, 10, 9, 3, 0.2f, 0.03f, frame, 8.0));
    // The margin comes off both sides, so 10 costs 20 pixels in each direction. A negative margin
    // of -5 adds 10 instead.
    EXPECT_EQ(inner.size(), cv::Size(full.width - 20, full.height - 20));
    ASSERT_TRUE(CropDetectedDocument(outer, -5, 9, 3, 0.2f, 0.03f, frame, 8.0));
    EXPECT_NEAR(outer.cols, full.width + 10, 1);
    EXPECT_NEAR(outer.rows, full.height + 10, 1);

    // With 10 pixels off each side only paper is left.
    cv::Mat grey;
    cv::cvtColor(inner, grey, cv::COLOR_BGR2GRAY);
    double lowest = 0;
    // The darkest pixel of the top row decides: one pixel of dark desk there would pull the
    // minimum down.
    cv::minMaxLoc(grey.row(0), &lowest);
    EXPECT_GT(lowest, 150);
}

TEST(CropDetectedDocument, LeavesTheOutputAloneUnlessItWritesIt)
{
    const cv::Mat frame = Frame(cv::Size(800, 600), RotatedQuad({400, 300}, {300, 200}, -20));
    const cv::Mat marker(3, 3, CV_8UC1, cv::Scalar(7));
    // Assigning a cv::Mat shares the pixels, so out.data equals marker.data until the call gives
    // out another buffer. That makes the pointer a witness for any write of a cut.
    cv::Mat out = marker;
    // A margin eating the whole card writes nothing, so it reports failure.
    EXPECT_FALSE(CropDetectedDocument(out, 200, 9, 3, 0.2f, 0.03f, frame, 8.0));
    EXPECT_EQ(out.data, marker.data);
    EXPECT_FALSE(CropDetectedDocument(out, 0, 9, 3, 0.2f, 0.03f, Expose(Desk(cv::Size(800, 600), 5), 6), 8.0));
    EXPECT_EQ(out.data, marker.data);
    EXPECT_FALSE(CropDetectedDocument(out, 0, 9, 3, 0.2f, 0.03f, cv::Mat(), 8.0));
    EXPECT_EQ(out.data, marker.data);
    EXPECT_TRUE(CropDetectedDocument(out, 0, 9, 3, 0.2f, 0.03f, frame, 8.0));
    EXPECT_NE(out.data, marker.data);
}
