#include "ocr/prepare/Size.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The nearness to kPreparedTextHeight within which a page is left as it is.
constexpr double kScaleTolerance = 0.05;
// Scaling stays within these factors.
constexpr double kMinScale = 0.2, kMaxScale = 3.0;

// An enlarged page is sharpened from this scale on (print under about 17
// px, five ninths of kPreparedTextHeight, as a small page in a desk frame
// has it; print a little larger reads as it is, and sharpened its paper's
// shading grows specks): the camera's blur, a pixel or so of the picture,
// then spans kBlurPerScale of a pixel per unit of scale, and the unsharp
// mask adds kSharpening times the page's difference from its blurred copy.
// Differences under kGrainDetail grey levels are the paper's grain or a
// shadow's noise, not a stroke's edge: left as they are, lest they grow
// into specks.
constexpr double kSharpenedScale = 1.8;
constexpr double kBlurPerScale = 0.7, kSharpening = 4.0;
constexpr float kGrainDetail = 6.0f;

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

cv::Mat SharpenEnlarged(const cv::Mat& grey, double scale, const cv::Mat& pictures)
{
    if (grey.empty() || grey.type() != CV_8UC1 || scale < kSharpenedScale)
        return grey;
    cv::Mat blurred, detail;
    cv::GaussianBlur(grey, blurred, cv::Size(0, 0), kBlurPerScale * scale);
    cv::subtract(grey, blurred, detail, cv::noArray(), CV_32F);
    detail.setTo(0.0f, cv::abs(detail) < kGrainDetail);
    if (pictures.size() == grey.size())
        detail.setTo(0.0f, pictures);
    cv::Mat sharp;
    grey.convertTo(sharp, CV_32F);
    sharp += kSharpening * detail;
    sharp.convertTo(sharp, CV_8U);
    return sharp;
}
