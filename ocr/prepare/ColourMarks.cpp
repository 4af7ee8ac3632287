#include "ocr/prepare/ColourMarks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/NonTextRegions.h"
#include "ocr/prepare/GreyLevels.h"

namespace {

// A pixel is of a clear colour where its channels, the paper's tint taken
// out, lie at least kLeastChroma apart and kChromaShare of its brightest;
// and darker than the paper by kMarkDepth at least. The paper's colour is
// that of the pixels lit above kPaperShare of the picture's.
constexpr int kLeastChroma = 25;
constexpr double kChromaShare = 0.25;
constexpr int kMarkDepth = 30;
constexpr double kPaperShare = 0.5;
// Inside a mark, a pixel of any tint (kTint), or within kMarkEdge pixels of
// its colour (a photograph's colour is coarser than its grey, so a mark's
// edge goes grey), and at least kMarkLightShare as light as the mark's ink
// (its median brightest channel) is the mark, unless it holds black of at
// least kPrintUnderMark (optical density, natural log: 26 % darker than the
// paper) once the mark's ink is taken out.
constexpr int kTint = 10;
constexpr int kMarkEdge = 2;
constexpr double kMarkLightShare = 0.7;
constexpr float kPrintUnderMark = 0.3f;
// Black is told from a mark's ink by colour only where the ink leaves a
// channel nearly clear, its density there at most kClearestInkChannel (a
// red ink's red channel); in an ink dark in every channel (a navy one)
// a photograph's coarse colour passes for black along every edge.
constexpr float kClearestInkChannel = 0.25f;
// The paper round a mark: this rank of the grey of its box's pixels of no
// tint, print among them.
constexpr double kPaperAroundMark = 0.75;

// The paper's tint, from its lit pixels, and the factors that divide it
// out of each channel.
struct PaperTint {
    cv::Scalar tint;
    double white = 0.0;
    float scale[3] = {};

    PaperTint(const cv::Mat& image, const cv::Mat& grey, const cv::Mat& paper)
    {
        const cv::Mat lit = grey >= GreyLevels(grey, paper).Rank(kPaperShare);
        cv::Mat within = paper.empty() ? lit : (lit & paper);
        tint = cv::mean(image, within);
        white = std::max({tint[0], tint[1], tint[2], 1.0});
        for (int k = 0; k < 3; ++k)
            scale[k] = float(white / std::max(tint[k], 1.0));
    }
    // A pixel's brightest channel and its chroma (brightest less darkest),
    // the tint divided out.
    void Balance(const cv::Vec3b& p, float& brightest, float& chroma) const
    {
        const float b = float(p[0]) * scale[0], g = float(p[1]) * scale[1], r = float(p[2]) * scale[2];
        brightest = std::max({b, g, r});
        chroma = brightest - std::min({b, g, r});
    }
};

// A pixel's optical density in each channel (natural log) against the
// paper's tint, 0 where it is lighter.
class InkDensity {
public:
    explicit InkDensity(const cv::Scalar& tint)
    {
        for (int k = 0; k < 3; ++k)
            logTint[k] = float(std::log(std::max(tint[k], 1.0)));
        for (int v = 0; v < 256; ++v)
            logOf[size_t(v)] = float(std::log(std::max(v, 1)));
    }
    cv::Vec3f operator()(const cv::Vec3b& p) const
    {
        return cv::Vec3f(std::max(0.0f, logTint[0] - logOf[p[0]]), std::max(0.0f, logTint[1] - logOf[p[1]]),
                         std::max(0.0f, logTint[2] - logOf[p[2]]));
    }

private:
    float logTint[3] = {};
    std::array<float, 256> logOf{};
};

// Where the picture's ink is of a clear colour (on the paper, where a mask
// is given): 255 there, 0 else; coloured counts the pixels.
cv::Mat ColouredInk(const cv::Mat& image, const cv::Mat& grey, const cv::Mat& paper, const PaperTint& tint,
                    int& coloured)
{
    const float deepest = float(tint.white - kMarkDepth), share = float(kChromaShare), least = float(kLeastChroma);
    cv::Mat ink(image.size(), CV_8U);
    coloured = 0;
    // One pass a row, not a picture's worth of temporaries for each step.
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3b* in = image.ptr<cv::Vec3b>(r);
        const uint8_t* g = grey.ptr<uint8_t>(r);
        const uint8_t* onPaper = paper.empty() ? nullptr : paper.ptr<uint8_t>(r);
        uint8_t* out = ink.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c) {
            float brightest, chroma;
            tint.Balance(in[c], brightest, chroma);
            const bool mark = chroma >= least && chroma >= share * brightest && float(g[c]) <= deepest &&
                              (!onPaper || onPaper[c]);
            out[c] = mark ? 255 : 0;
            coloured += mark;
        }
    }
    return ink;
}

float MedianOf(std::vector<float>& v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One mark's box: each pixel's brightest channel and chroma (the tint
// divided out), and its ink's median brightest channel and density.
struct MarkInk {
    cv::Mat brightest, chroma;
    float light = 0.0f;
    cv::Vec3f density;
};

// The mark's ink in its box; false when none of its pixels is coloured.
bool MeasureMarkInk(const cv::Mat& image, const cv::Mat& coloured, const cv::Rect& box, const PaperTint& tint,
                    const InkDensity& density, MarkInk& mark)
{
    mark.brightest.create(box.size(), CV_32F);
    mark.chroma.create(box.size(), CV_32F);
    std::vector<float> inkLight;
    std::array<std::vector<float>, 3> inkDensity;
    for (int r = 0; r < box.height; ++r)
        for (int c = 0; c < box.width; ++c) {
            const cv::Vec3b& p = image.at<cv::Vec3b>(box.y + r, box.x + c);
            tint.Balance(p, mark.brightest.at<float>(r, c), mark.chroma.at<float>(r, c));
            if (coloured.at<uint8_t>(box.y + r, box.x + c)) {
                inkLight.push_back(mark.brightest.at<float>(r, c));
                const cv::Vec3f d = density(p);
                for (size_t k = 0; k < 3; ++k)
                    inkDensity[k].push_back(d[int(k)]);
            }
        }
    if (inkLight.empty())
        return false;
    mark.light = MedianOf(inkLight);
    mark.density = cv::Vec3f(MedianOf(inkDensity[0]), MedianOf(inkDensity[1]), MedianOf(inkDensity[2]));
    return true;
}

// The paper's light over a mark's box: the grey's local brightest within
// the disc, or, where the mark is solid wider than the disc (a logo's
// filled shape) and the nearest paper lies beyond its reach, the paper of
// the box round the mark (its pixels of no tint away from the colour).
cv::Mat PaperOverMark(const cv::Mat& grey, const cv::Rect& box, const cv::Mat& nearColour, const cv::Mat& chroma,
                      const cv::Mat& disc)
{
    cv::Mat light;
    cv::dilate(grey(box), light, disc);
    std::vector<uint8_t> around;
    for (int r = 0; r < box.height; ++r)
        for (int c = 0; c < box.width; ++c)
            if (!nearColour.at<uint8_t>(r, c) && chroma.at<float>(r, c) < kTint)
                around.push_back(grey.at<uint8_t>(box.y + r, box.x + c));
    if (!around.empty()) {
        const auto at = around.begin() + std::ptrdiff_t(double(around.size() - 1) * kPaperAroundMark);
        std::nth_element(around.begin(), at, around.end());
        light = cv::max(light, *at);
    }
    return light;
}

// What stays of the picture under and across the marks, and what the marks
// become.
struct MarkClearing {
    const cv::Mat& image;
    const cv::Mat& grey;
    const cv::Mat& coloured;
    const PaperTint& tint;
    const InkDensity& density;
    cv::Mat disc, edge;
    float paperGrey;

    void Clear(const cv::Rect& box, cv::Mat& out) const;
};

// Inside a mark's box (its letters inside the ring too) the pixels of its
// colour, its edges' blend with paper included (any tint, or any next to
// its colour, as bright as the mark's ink at least), become the paper's
// light near them (PaperOverMark). Black print under the mark is darker
// than the mark's ink however tinted, and stays as it is; so does a thin or
// blurred stroke of print crossing it, as light as the mark's ink there but
// of another colour: each such pixel is split into two inks whose densities
// add, black (alike in every channel) and the mark's (its median pixel's,
// channel by channel), and keeps its black where that is at least
// kPrintUnderMark (where the ink leaves a channel clear).
void MarkClearing::Clear(const cv::Rect& box, cv::Mat& out) const
{
    MarkInk mark;
    if (!MeasureMarkInk(image, coloured, box, tint, density, mark))
        return;
    const cv::Vec3f ink = mark.density;
    // Least squares of a pixel's density as black + amount × ink.
    const float inkSum = ink[0] + ink[1] + ink[2], inkSquare = ink.dot(ink);
    const float det = 3.0f * inkSquare - inkSum * inkSum;
    const bool unmix = det > 1e-6f && std::min({ink[0], ink[1], ink[2]}) <= kClearestInkChannel;
    cv::Mat nearColour;
    cv::dilate(coloured(box), nearColour, edge);
    const cv::Mat light = PaperOverMark(grey, box, nearColour, mark.chroma, disc);
    for (int r = 0; r < box.height; ++r)
        for (int c = 0; c < box.width; ++c) {
            if ((mark.chroma.at<float>(r, c) < kTint && !nearColour.at<uint8_t>(r, c)) ||
                mark.brightest.at<float>(r, c) < kMarkLightShare * mark.light)
                continue;
            const float paperHere = std::max(1.0f, float(light.at<uint8_t>(r, c)));
            float black = 0.0f;
            if (unmix) {
                const cv::Vec3f d = density(image.at<cv::Vec3b>(box.y + r, box.x + c));
                const float dSum = d[0] + d[1] + d[2], dInk = d.dot(ink);
                const float amount = (3.0f * dInk - inkSum * dSum) / det;
                black = amount <= 0.0f ? dSum / 3.0f : (inkSquare * dSum - inkSum * dInk) / det;
                // Measured from the paper here, not the page's.
                black -= std::log(paperGrey / paperHere);
            }
            out.at<uint8_t>(box.y + r, box.x + c) =
                black >= kPrintUnderMark ? cv::saturate_cast<uint8_t>(paperHere * std::exp(-black))
                                         : cv::saturate_cast<uint8_t>(paperHere);
        }
}

} // namespace

cv::Mat GreyWithoutColourMarks(const cv::Mat& image, const cv::Mat& paper, int textHeight)
{
    if (image.empty() || image.channels() != 3 || textHeight <= 0)
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    const PaperTint tint(image, grey, paper);
    int colouredCount = 0;
    const cv::Mat coloured = ColouredInk(image, grey, paper, tint, colouredCount);
    if (colouredCount == 0)
        return cv::Mat();
    const std::vector<cv::Rect> marks = FindSealsAndLogos(coloured, textHeight);
    if (marks.empty())
        return cv::Mat();
    cv::Mat out = grey.clone();
    const int join = MarkJoin(textHeight);
    const InkDensity density(tint.tint);
    const cv::Scalar& t = tint.tint;
    const MarkClearing clearing{
        image,
        grey,
        coloured,
        tint,
        density,
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * join + 1, 2 * join + 1)),
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kMarkEdge + 1, 2 * kMarkEdge + 1)),
        float(std::max(1.0, 0.114 * t[0] + 0.587 * t[1] + 0.299 * t[2])),
    };
    for (const cv::Rect& box : marks)
        clearing.Clear(box, out);
    return out;
}
