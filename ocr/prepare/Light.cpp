#include "ocr/prepare/Light.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/GreyLevels.h"

namespace {

// The light changes slowly and print does not: the closed light is
// smoothed over this many shrunk pixels.
constexpr double kLightSmoothing = 3.0;
// Weight of the paper in the smoothing below which a point counts as far
// from it.
constexpr float kFarFromPaper = 0.01f;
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

// The light of a shrunk copy smoothed over the paper alone (weighted by
// the shrunk paper's mask), in place.
void SmoothOverPaper(cv::Mat& small, const cv::Mat& smallPaper)
{
    cv::Mat weight, light, sum, weights;
    smallPaper.convertTo(weight, CV_32F, 1.0 / 255.0);
    small.convertTo(light, CV_32F);
    cv::GaussianBlur(light.mul(weight), sum, cv::Size(0, 0), kLightSmoothing, 0, cv::BORDER_REPLICATE);
    cv::GaussianBlur(weight, weights, cv::Size(0, 0), kLightSmoothing, 0, cv::BORDER_REPLICATE);
    // Off the paper the average reaches on as far as the smoothing does,
    // so that the paper's edge is divided by its own light.
    const cv::Mat far = weights < kFarFromPaper;
    cv::max(weights, kFarFromPaper, weights);
    cv::divide(sum, weights, light);
    light.setTo(255.0f, far);
    light.convertTo(small, CV_8U);
}

// The paper's light at the picture's size: a closing of a shrunk copy (ink
// filled in by the paper round it), smoothed. With a paper mask the surround
// takes no part: it counts as white to the closing, so that the desk's dark
// does not creep in, and the smoothing averages the paper alone.
cv::Mat PaperLight(const cv::Mat& grey, const cv::Mat& paper)
{
    cv::Mat small, smallPaper;
    const cv::Size shrunk(std::max(1, grey.cols / kLightShrink), std::max(1, grey.rows / kLightShrink));
    cv::resize(grey, small, shrunk, 0, 0, cv::INTER_AREA);
    if (!paper.empty()) {
        cv::resize(paper, smallPaper, shrunk, 0, 0, cv::INTER_NEAREST);
        small.setTo(255, smallPaper == 0);
    }
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kLightClosing, kLightClosing));
    cv::morphologyEx(small, small, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    if (paper.empty())
        cv::GaussianBlur(small, small, cv::Size(0, 0), kLightSmoothing, 0, cv::BORDER_REPLICATE);
    else
        SmoothOverPaper(small, smallPaper);
    cv::Mat light;
    cv::resize(small, light, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::max(light, 1, light);
    return light;
}

} // namespace

cv::Mat EvenOutLight(const cv::Mat& image, const cv::Mat& paper)
{
    if (image.empty())
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    const cv::Mat light = PaperLight(grey, paper);
    cv::Mat even;
    cv::divide(grey, light, even, 255.0);
    const GreyLevels levels(even, paper);
    const int lower = levels.Rank(kLowerPaperRank), upper = levels.Rank(kUpperPaperRank);
    const double grain = (upper - lower) / kRankSpreadPerSigma;
    const int paperLevel = int(std::lround(upper - kUpperRankAboveMean * grain - kGrainKept * grain));
    const int ink = levels.Rank(kInkRank);
    if (paperLevel - ink >= kMinInkContrast)
        even = StretchLevels(even, std::min(ink, int(paperLevel - 255.0 / kMaxGain)), paperLevel);
    if (!paper.empty())
        even.setTo(255, paper == 0);
    return even;
}
