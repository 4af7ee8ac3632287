/*
 * Runs the detection, straightening and binarising steps on one shared frame, first alone and then
 * in four threads at once, and requires identical results. Straighten gathers the outputs of one
 * run, and Same compares images pixel by pixel. The serial result is the reference, so the steps
 * must be deterministic.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imaging/DeskScene.h"
#include "imaging/cleanup/Binarize.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeLines.h"
#include "imaging/detection/FrameChecks.h"
#include "imaging/detection/RotateCrop.h"

namespace {
constexpr const DetectionArguments& kArgs = kCaptureDetection;
}

using namespace deskscene;

namespace {

// Everything the capture path computes from one frame.
struct Straightened {
    std::vector<cv::RotatedRect> documents;
    cv::Mat transform;
    cv::Size size;
    cv::Mat cut;
    cv::Mat cropped;
    cv::Mat blackAndWhite;
};

Straightened Straighten(const cv::Mat& frame)
{
    Straightened s;
    DetectDocuments(s.documents, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, kArgs.minAreaRatio, frame,
        kArgs.thresholdFactor);
    // Without a document there is no documents[0] to pass on, so the remaining fields stay empty.
    if (s.documents.empty())
        return s;
    // Returns the transform and writes the matching output size into s.size, so the two belong
    // together.
    s.transform = FindEdgeLines(s.size, 0, s.documents[0], kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale,
        frame, kArgs.thresholdFactor);
    s.cut = RotateCropImage(frame, s.documents[0]);
    CropDetectedDocument(
        s.cropped, 10, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, 0.03f, frame, kArgs.thresholdFactor);
    // Works on the cut image, so it must follow RotateCropImage. CropDetectedDocument, by
    // contrast, is given the whole frame and no rectangle.
    s.blackAndWhite = BinarizeDocument(301, 21, s.cut, 0.5);
    return s;
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    // Two empty images of the same type count as equal without calling cv::norm.
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

} // namespace

TEST(ConcurrentStraightening, FourThreadsOnOneFrameAgree)
{
    // The display threads, the capture and the worker threads all read the
    // same frame buffer at once; none of them may disturb the others.
    const cv::Mat frame = Frame(cv::Size(1200, 900), Quad {cv::Point2f(330, 200), {900, 230}, {870, 720}, {300, 690}});
    const Straightened expected = Straighten(frame);
    // These assertions keep the comparison meaningful: if the reference were empty, four empty
    // results would agree with it.
    ASSERT_EQ(expected.documents.size(), 1u);
    ASSERT_FALSE(expected.transform.empty());
    ASSERT_FALSE(expected.blackAndWhite.empty());
    // A const cv::Mat does not protect its pixels, so a deep copy taken before the threads start
    // is what reveals a write.
    const cv::Mat before = frame.clone();

    // Sized in advance so that each thread fills its own element without a lock; growing the
    // vector meanwhile would move elements being written.
    std::vector<Straightened> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = Straighten(frame); });
    // The results may be read only after the joins.
    for (std::thread& thread : threads)
        thread.join();

    for (const Straightened& r : results) {
        ASSERT_EQ(r.documents.size(), 1u);
        // Compared without tolerance, because the same steps on the same pixels must give the same
        // floats.
        EXPECT_EQ(r.documents[0].center, expected.documents[0].center);
        EXPECT_EQ(r.documents[0].size, expected.documents[0].size);
        EXPECT_EQ(r.size, expected.size);
        EXPECT_TRUE(Same(r.transform, expected.transform));
        EXPECT_TRUE(Same(r.cut, expected.cut));
        EXPECT_TRUE(Same(r.cropped, expected.cropped));
        EXPECT_TRUE(Same(r.blackAndWhite, expected.blackAndWhite));
    }
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0.0) << "the frame is only read";
}
