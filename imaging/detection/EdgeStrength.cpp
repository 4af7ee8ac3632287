/*
 * Settles the scale and size of a reduced copy, and marks strong edges by a threshold taken from
 * the whole strength image.
 */
#include "imaging/detection/EdgeStrength.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

bool HasPixels(const cv::Mat& image)
{
    return image.data != nullptr && image.total() > 0;
}

float DetectionWorkingScale(float scale)
{
    // NaN fails the comparison, so it needs its own test; without it NaN would pass through as the
    // scale.
    return scale < 0.1 || std::isnan(scale) ? 0.1f : scale;
}

bool ReducedSize(const cv::Mat& image, float factor, cv::Size& size)
{
    const double width = image.cols * static_cast<double>(factor);
    const double height = image.rows * static_cast<double>(factor);
    // Negated so that a NaN product is refused too; the bound keeps cvRound within int.
    if (!(width < 1e9 && height < 1e9))
        return false;
    size = cv::Size(cvRound(width), cvRound(height));
    return size.width >= 1 && size.height >= 1;
}

cv::Mat ThresholdEdgeStrength(const cv::Mat& strength, double factor)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(strength, mean, deviation);
    const double threshold = mean[0] + factor * std::sqrt(deviation[0]);
    cv::Mat mask;
    cv::compare(strength, threshold, mask, cv::CMP_GT);
    return mask;
}
