/*
 * Finds documents in a live frame and draws their outlines straight into its pixels.
 * DrawDocumentOutline handles one document, DrawDocumentOutlines several; both pick a detection
 * scale from the frame size and fall back to the whole frame when detection fails. Detection runs
 * before drawing, so the new outlines are not part of the picture it examines.
 */
#include "camera/frames/DocumentOutline.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/DocumentDetection.h"

namespace {

// Detection arguments of the live view.
constexpr int kMedianAperture = kCaptureDetection.medianAperture;
constexpr int kSobelAperture = kCaptureDetection.sobelAperture;
constexpr double kThresholdFactor = kCaptureDetection.thresholdFactor;
constexpr float kScale = kCaptureDetection.scale;
constexpr float kLargeFrameScale = 0.1f;          // keeps the cost of still-size frames down
constexpr long long kLargeFramePixels = 2592LL * 1944;

constexpr int kOutlineThickness = 9;

// Shares the frame's memory, so drawing on it changes the frame; it must not outlive the buffer.
cv::Mat Pixels(qvcam::CBGR24Data& frame)
{
    return cv::Mat(frame.Height(), frame.Width(), CV_8UC3, frame.Data());
}

cv::RotatedRect WholeFrame(const qvcam::CBGR24Data& frame)
{
    return cv::RotatedRect(cv::Point2f(static_cast<float>(frame.Width() / 2), static_cast<float>(frame.Height() / 2)),
                           cv::Size2f(static_cast<float>(frame.Width()), static_cast<float>(frame.Height())), 0.0f);
}

void DrawOutline(cv::Mat& image, const cv::RotatedRect& rect, const cv::Scalar& colour)
{
    const float cx = rect.center.x, cy = rect.center.y;
    const float hw = rect.size.width / 2, hh = rect.size.height / 2;
    // The first corner is repeated at the end so that four segments close the outline.
    const cv::Point2f corners[5] = {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh},
                                    {cx - hw, cy - hh}};
    cv::Point turned[5];
    for (int i = 0; i < 5; ++i)
        turned[i] = RotateOutlinePoint(corners[i], rect);
    for (int i = 0; i < 4; ++i)
        cv::line(image, turned[i], turned[i + 1], colour, kOutlineThickness, cv::LINE_8, 0);
}

} // namespace

// The rectangle's angle is in degrees: with centre (100, 100) and angle 90 the point (150, 100)
// becomes (100, 150).
cv::Point RotateOutlinePoint(cv::Point2f point, const cv::RotatedRect& rect)
{
    const double a = rect.angle * 3.1415927 / 180.0;
    const double dx = point.x - rect.center.x;
    const double dy = point.y - rect.center.y;
    const double x = rect.center.x + dx * std::cos(a) - dy * std::sin(a);
    const double y = rect.center.y + dx * std::sin(a) + dy * std::cos(a);
    return cv::Point(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
}

float OutlineDetectionScale(int width, int height)
{
    // Widened before multiplying to avoid int overflow. 3264 x 2448 is 7,990,272 pixels and takes
    // 0.1; exactly 2592 x 1944 still takes kScale.
    return static_cast<long long>(width) * height > kLargeFramePixels ? kLargeFrameScale : kScale;
}

cv::RotatedRect DrawDocumentOutline(qvcam::CBGR24Data& frame, float ratio, const cv::Scalar& colour)
{
    cv::RotatedRect rect = WholeFrame(frame);
    if (!frame.Data())
        return rect;
    cv::Mat image = Pixels(frame);
    cv::RotatedRect found;
    // A separate variable keeps rect at the whole frame when detection fails.
    if (DetectDocument(found, kMedianAperture, kSobelAperture, OutlineDetectionScale(image.cols, image.rows), ratio,
                       image, kThresholdFactor))
        rect = found;
    DrawOutline(image, rect, colour);
    return rect;
}

std::vector<cv::RotatedRect> DrawDocumentOutlines(qvcam::CBGR24Data& frame, float ratio, const cv::Scalar& colour)
{
    std::vector<cv::RotatedRect> rects;
    if (!frame.Data())
        return rects;
    cv::Mat image = Pixels(frame);
    if (!DetectDocuments(rects, kMedianAperture, kSobelAperture, OutlineDetectionScale(image.cols, image.rows), ratio,
                         image, kThresholdFactor))
        rects.push_back(WholeFrame(frame));
    for (const cv::RotatedRect& rect : rects)
        DrawOutline(image, rect, colour);
    return rects;
}
