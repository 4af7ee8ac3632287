#include "ocr/prepare/CropContrast.h"

#include "ocr/prepare/GreyLevels.h"

namespace {

// A crop's background is the grey at this rank, its ink the one at that;
// closer than kMinCropSpread, the crop is left alone.
constexpr double kCropBackgroundRank = 0.20, kCropInkRank = 0.98;
constexpr int kMinCropSpread = 16;

} // namespace

cv::Mat NormalizeCropContrast(const cv::Mat& crop)
{
    if (crop.empty() || crop.type() != CV_8UC1)
        return crop.clone();
    const GreyLevels levels(crop);
    const int background = levels.Rank(kCropBackgroundRank), ink = levels.Rank(kCropInkRank);
    if (ink - background < kMinCropSpread)
        return crop.clone();
    return StretchLevels(crop, background, ink);
}
