/*
 * Turns 8-bit images into masks of 0 and 255. BinarizeDocument computes two complete decisions for
 * the page, one against a coarse background and one against local extremes, and a mask of high
 * local contrast picks which of them each pixel takes. AdaptiveBinarize compares each pixel with
 * its own neighbourhood alone. Both refuse unsupported input first and turn exceptions into an
 * empty result, so callers test for emptiness.
 */
#include "imaging/cleanup/Binarize.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"
#include "imaging/detection/EdgeStrength.h"

namespace {

constexpr float kBackgroundScale = 0.1f;
constexpr int kMaxGlobalOffset = 30;

bool IsSupportedImage(const cv::Mat& image)
{
    const int channels = image.channels();
    return HasPixels(image) && image.depth() == CV_8U && image.dims == 2 &&
           (channels == 1 || channels == 3 || channels == 4);
}

} // namespace

cv::Mat BinarizeDocument(int backgroundSize, int windowSize, cv::Mat source, double weight)
{
    // std::lround has no specified result for NaN or infinity, so such a weight must be refused
    // before the table is built.
    if (!IsSupportedImage(source) || !std::isfinite(weight))
        return {};
    cv::Size reduced;
    if (!ReducedSize(source, kBackgroundScale, reduced))
        return {};
    try {
        const cv::Mat y = ToGrey(source);

        // Global part: the page's background from a coarse median, and an
        // offset below it from Otsu's split of the differences.
        cv::Mat small, background, difference, unused;
        cv::resize(y, small, cv::Size(), kBackgroundScale, kBackgroundScale, cv::INTER_LINEAR);
        // The aperture has to be odd. A backgroundSize of 301 gives 2 * 15 + 1 = 31 reduced
        // pixels, about 310 in the source; below 20 it is 1, which smooths nothing.
        cv::medianBlur(small, background, 2 * (backgroundSize / 20) + 1);
        cv::absdiff(small, background, difference);
        const int offset = std::min(
            static_cast<int>(cv::threshold(difference, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU)),
            kMaxGlobalOffset);
        cv::Mat fullBackground, globalMask;
        cv::resize(background, fullBackground, y.size(), 0, 0, cv::INTER_LINEAR);
        cv::subtract(fullBackground, cv::Scalar(offset), fullBackground);  // saturates at 0
        cv::compare(y, fullBackground, globalMask, cv::CMP_GT);

        // Local part: threshold between the local maximum and minimum.
        cv::Mat smooth, high, low, contrast, contrastMask;
        // Smoothing keeps single noisy pixels from setting the extremes. The final comparison
        // still reads the unsmoothed y, so stroke edges stay sharp.
        cv::GaussianBlur(y, smooth, cv::Size(5, 5), 0, 0, cv::BORDER_REFLECT_101);
        const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(windowSize, windowSize));
        cv::dilate(smooth, high, window);
        cv::erode(smooth, low, window);
        cv::subtract(high, low, contrast);
        cv::threshold(contrast, contrastMask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::Mat table(1, 256, CV_8U);
        // With weight 0.5, a contrast of 120 gives a drop of 60, so a local maximum of 200 puts
        // the threshold at 140.
        for (int c = 0; c < 256; ++c)
            table.at<uchar>(c) = cv::saturate_cast<uchar>(std::lround(weight * c));
        cv::Mat drop, localThreshold, localMask;
        cv::LUT(contrast, table, drop);
        cv::subtract(high, drop, localThreshold);  // saturates at 0
        cv::compare(y, localThreshold, localMask, cv::CMP_GT);

        // High-contrast regions take the local decision, flat ones the global.
        cv::Mat result, flat;
        cv::bitwise_and(localMask, contrastMask, result);
        cv::bitwise_and(globalMask, ~contrastMask, flat);
        cv::bitwise_or(result, flat, result);
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

void AdaptiveBinarize(const cv::Mat& source, cv::Mat& destination)
{
    if (!IsSupportedImage(source)) {
        // An image left from an earlier call would pass for a result.
        destination.release();
        return;
    }
    try {
        cv::adaptiveThreshold(ToGrey(source), destination, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              15, 10);
    } catch (const std::exception&) {
        destination.release();
    }
}
