#include "ocr/frontend/PagePreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// The paper's light is estimated at this fraction of the page's size, by a
// closing wider than any stroke (shrunk pixels; 48 page pixels), then
// smoothed: light changes slowly, print does not.
constexpr int kLightShrink = 4;
constexpr int kLightClosing = 13;
constexpr double kLightSmoothing = 3.0;
// Stretch: the ink is the grey at kInkRank; the paper's grain is read from
// two ranks that lie on paper on any page of print (Gaussian grain puts
// them 0.78 sigma apart, the upper one 0.25 sigma above the paper's mean).
// The paper and its grain down to kGrainKept sigma become 255, so that the
// stretch does not raise the grain into specks that the pipeline's
// threshold takes for ink. A page whose paper and ink lie closer than
// kMinInkContrast has no ink worth stretching; the gain stays within
// kMaxGain.
constexpr double kInkRank = 0.01, kLowerPaperRank = 0.30, kUpperPaperRank = 0.60;
constexpr double kRankSpreadPerSigma = 0.78, kUpperRankAboveMean = 0.25;
constexpr double kGrainKept = 2.0;
constexpr int kMinInkContrast = 40;
constexpr double kMaxGain = 4.0;
// Ink below this grey, on an evened-out page, makes the components measured.
constexpr int kInkLevel = 128;
// Components: at least this side, at most this share of the page's smaller
// side, and not thinner than one to kMaxElongation (rules, lines of a table).
constexpr int kMinComponentSide = 4;
constexpr int kMaxComponentShare = 4;
constexpr int kMaxElongation = 4;
constexpr size_t kMinComponents = 5;
// Whole characters lie at the top of the sizes (radicals, dots and marks
// below them): the component side at this rank is the characters' height.
constexpr double kHeightRank = 0.85;
// The heights the pipeline reads well, and the one others are scaled to.
constexpr int kLowestHeight = 30, kHighestHeight = 48, kTargetHeight = 30;
// Enlarging stops at this factor and at this many pixels.
constexpr double kMaxScale = 3.0;
constexpr double kMaxPreparedPixels = 60e6;
// A crop's background is the grey at this rank, its ink the one at that;
// closer than kMinCropSpread, the crop is left alone.
constexpr double kCropBackgroundRank = 0.20, kCropInkRank = 0.98;
constexpr int kMinCropSpread = 16;

// The grey levels of an 8-bit image, and the level below which a share of
// its pixels lies.
struct Levels {
    std::array<size_t, 256> count{};
    size_t total = 0;

    explicit Levels(const cv::Mat& grey)
    {
        for (int r = 0; r < grey.rows; ++r) {
            const uint8_t* row = grey.ptr<uint8_t>(r);
            for (int c = 0; c < grey.cols; ++c)
                ++count[row[c]];
        }
        total = grey.total();
    }
    int Rank(double share) const
    {
        const size_t wanted = size_t(share * double(total));
        size_t seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += count[size_t(v)];
            if (seen > wanted)
                return v;
        }
        return 255;
    }
};

// Maps [low, high] to [0, 255] linearly, clamped.
cv::Mat Stretch(const cv::Mat& grey, int low, int high)
{
    cv::Mat lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        lut.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(255.0 * (v - low) / double(high - low));
    cv::Mat out;
    cv::LUT(grey, lut, out);
    return out;
}

} // namespace

cv::Mat EvenOutLight(const cv::Mat& image)
{
    if (image.empty())
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(std::max(1, grey.cols / kLightShrink), std::max(1, grey.rows / kLightShrink)),
               0, 0, cv::INTER_AREA);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kLightClosing, kLightClosing));
    cv::morphologyEx(small, small, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::GaussianBlur(small, small, cv::Size(0, 0), kLightSmoothing, 0, cv::BORDER_REPLICATE);
    cv::Mat light;
    cv::resize(small, light, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::max(light, 1, light);
    cv::Mat even;
    cv::divide(grey, light, even, 255.0);
    const Levels levels(even);
    const int lower = levels.Rank(kLowerPaperRank), upper = levels.Rank(kUpperPaperRank);
    const double grain = (upper - lower) / kRankSpreadPerSigma;
    const int paper = int(std::lround(upper - kUpperRankAboveMean * grain - kGrainKept * grain));
    const int ink = levels.Rank(kInkRank);
    if (paper - ink < kMinInkContrast)
        return even;
    const int low = std::min(ink, int(paper - 255.0 / kMaxGain));
    return Stretch(even, low, paper);
}

int EstimateTextHeight(const cv::Mat& evenGrey)
{
    if (evenGrey.empty())
        return 0;
    cv::Mat ink = GreyPage(evenGrey) < kInkLevel;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const int largest = std::min(ink.rows, ink.cols) / kMaxComponentShare;
    std::vector<int> sides;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int side = std::max(w, h), other = std::min(w, h);
        if (side < kMinComponentSide || side > largest || side > kMaxElongation * other)
            continue;
        sides.push_back(side);
    }
    if (sides.size() < kMinComponents)
        return 0;
    const size_t at = std::min(sides.size() - 1, size_t(kHeightRank * double(sides.size())));
    std::nth_element(sides.begin(), sides.begin() + std::ptrdiff_t(at), sides.end());
    return sides[at];
}

double ScaleForTextHeight(int height)
{
    if (height <= 0 || (height >= kLowestHeight && height <= kHighestHeight))
        return 1.0;
    return std::min(kMaxScale, double(kTargetHeight) / height);
}

PreparedPage PreparePage(const cv::Mat& image)
{
    PreparedPage page;
    if (image.empty())
        return page;
    const cv::Mat even = EvenOutLight(image);
    page.textHeight = EstimateTextHeight(even);
    page.scale = ScaleForTextHeight(page.textHeight);
    const double pixels = double(even.total()) * page.scale * page.scale;
    if (pixels > kMaxPreparedPixels)
        page.scale = std::max(1.0, page.scale * std::sqrt(kMaxPreparedPixels / pixels));
    page.grey = ScalePage(even, page.scale);
    return page;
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

cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page)
{
    if (scale <= 0.0)
        return {};
    const int left = int(std::floor(prepared.x / scale)), top = int(std::floor(prepared.y / scale));
    const int right = int(std::ceil((prepared.x + prepared.width) / scale));
    const int bottom = int(std::ceil((prepared.y + prepared.height) / scale));
    return cv::Rect(cv::Point(left, top), cv::Point(right, bottom)) & cv::Rect(cv::Point(0, 0), page);
}

cv::Mat NormalizeCropContrast(const cv::Mat& crop)
{
    if (crop.empty() || crop.type() != CV_8UC1)
        return crop.clone();
    const Levels levels(crop);
    const int background = levels.Rank(kCropBackgroundRank), ink = levels.Rank(kCropInkRank);
    if (ink - background < kMinCropSpread)
        return crop.clone();
    return Stretch(crop, background, ink);
}

cv::Mat GreyPage(const cv::Mat& image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}
