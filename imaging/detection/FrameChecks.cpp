/*
 * Turns the rectangle found by the document detector into an upright cut-out or a yes/no answer,
 * and compares two frames channel by channel. The cut-out and the presence check both begin with
 * DetectDocument and stop when it reports nothing; the frame comparison does without it. No state
 * is kept between calls.
 */
#include "imaging/detection/FrameChecks.h"

#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeStrength.h"
#include "imaging/detection/RotateCrop.h"

namespace {

constexpr int kChangeThreshold = 50;  // a channel changed by more than this
constexpr float kPresenceScale = 0.2f;
constexpr float kPresenceMinArea = 0.03f;

} // namespace

bool CropDetectedDocument(cv::Mat& output, int margin, int medianAperture, int sobelAperture, float scale,
                          float minAreaRatio, cv::Mat image, double thresholdFactor)
{
    cv::RotatedRect rect;
    if (!DetectDocument(rect, medianAperture, sobelAperture, scale, minAreaRatio, image, thresholdFactor))
        return false;
    if (margin < 0) {
        // The centre stays put, so a margin of -10 adds 20 to both sides of the rectangle, which
        // is 10 pixels on every edge.
        const float widen = -2.0f * static_cast<float>(margin);
        rect.size.width += widen;
        rect.size.height += widen;
        cv::Mat cut = RotateCropImageRemap(rect, image);
        if (cut.empty())
            return false;
        output = cut;
        return true;
    }
    const cv::Mat cut = RotateCropImageRemap(rect, image);
    // Computed in 64 bits because doubling a large int margin could overflow. A cut 100 pixels
    // wide with margin 50 is refused, as no column would remain.
    const long long twice = 2LL * margin;
    if (cut.empty() || cut.cols <= twice || cut.rows <= twice)
        return false;
    try {
        // The clone gives the output its own buffer instead of a view into the larger cut.
        output = cut(cv::Rect(margin, margin, cut.cols - 2 * margin, cut.rows - 2 * margin)).clone();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool FramesStable(const cv::Mat& first, const cv::Mat& second, float fraction)
{
    if (!HasPixels(first) || !HasPixels(second) || first.dims != 2 || second.dims != 2)
        return false;
    if (first.channels() != second.channels() || first.rows != second.rows || first.cols != second.cols)
        return false;
    if (first.depth() != CV_8U || second.depth() != CV_8U)
        return false;
    try {
        cv::Mat changed = cv::Mat::zeros(first.size(), CV_8U);
        std::vector<cv::Mat> a, b;
        cv::split(first, a);
        cv::split(second, b);
        cv::Mat difference;
        for (size_t c = 0; c < a.size(); ++c) {
            cv::absdiff(a[c], b[c], difference);
            cv::threshold(difference, difference, kChangeThreshold, 255, cv::THRESH_BINARY);
            // Channels are merged with OR, so a pixel that changed in several of them counts once.
            cv::bitwise_or(changed, difference, changed);
        }
        // Changed pixels hold 255, so the sum over 255 is their number. A 100 x 100 frame with
        // fraction 0.25 passes with up to 2500 of them.
        const double count = cv::sum(changed)[0] / 255.0;
        return count <= first.rows * fraction * first.cols;
    } catch (const std::exception&) {
        return false;
    }
}

bool DocumentPresent(int medianAperture, int sobelAperture, cv::Mat image, double areaRatio, double thresholdFactor)
{
    cv::RotatedRect rect;
    if (!DetectDocument(rect, medianAperture, sobelAperture, kPresenceScale, kPresenceMinArea, image,
                        thresholdFactor))
        return false;
    const float area = rect.size.width * rect.size.height;
    return area / (static_cast<double>(image.rows) * image.cols) > areaRatio;
}
