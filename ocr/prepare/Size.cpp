#include "ocr/prepare/Size.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The nearness to kPreparedTextHeight within which a page is left as it is.
constexpr double kScaleTolerance = 0.05;
// Scaling stays within these factors.
constexpr double kMinScale = 0.2, kMaxScale = 3.0;

} // namespace

double ScaleForTextHeight(int height)
{
    if (height <= 0)
        return 1.0;
    const double scale = std::clamp(double(kPreparedTextHeight) / height, kMinScale, kMaxScale);
    return std::abs(scale - 1.0) <= kScaleTolerance ? 1.0 : scale;
}

cv::Mat ScalePage(const cv::Mat& evenGrey, double scale)
{
    if (scale == 1.0 || evenGrey.empty() || scale <= 0.0)
        return evenGrey;
    const cv::Size size(std::max(1, int(std::lround(evenGrey.cols * scale))),
                        std::max(1, int(std::lround(evenGrey.rows * scale))));
    cv::Mat out;
    cv::resize(evenGrey, out, size, 0, 0, scale > 1.0 ? cv::INTER_CUBIC : cv::INTER_AREA);
    return out;
}
