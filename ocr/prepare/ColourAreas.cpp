#include "ocr/prepare/ColourAreas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/PagePreparation.h"

namespace {

// Each channel's factor that divides the paper's tint out: the median
// colour of the paper beside the print (light pixels of the evened grey
// within kPaperBesidePrint of the height of its ink), brought to white. A
// hand or a photograph as light as the paper, or lighter, holds little
// print.
cv::Vec3f PaperBalance(const cv::Mat& image, const cv::Mat& even, const cv::Mat& paper, int textHeight)
{
    const int reach = std::max(1, int(std::lround(kPaperBesidePrint * textHeight)));
    cv::Mat besidePrint;
    cv::dilate(even < kPrintGrey, besidePrint,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1)));
    besidePrint &= even >= kPaperGrey;
    if (!paper.empty())
        besidePrint &= paper;
    std::array<std::array<size_t, 256>, 3> histogram{};
    size_t samples = 0;
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3b* in = image.ptr<cv::Vec3b>(r);
        const uint8_t* beside = besidePrint.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c)
            if (beside[c]) {
                for (size_t k = 0; k < 3; ++k)
                    ++histogram[k][in[c][int(k)]];
                ++samples;
            }
    }
    if (samples == 0)
        return cv::Vec3f(1.0f, 1.0f, 1.0f);
    cv::Vec3d tint;
    for (size_t k = 0; k < 3; ++k) {
        size_t seen = 0;
        int v = 0;
        while (v < 255 && (seen += histogram[k][size_t(v)]) <= samples / 2)
            ++v;
        tint[int(k)] = std::max(v, 1);
    }
    const double white = std::max({tint[0], tint[1], tint[2]});
    return cv::Vec3f(float(white / tint[0]), float(white / tint[1]), float(white / tint[2]));
}

// 255 where a pixel, the paper's tint divided out, is of a clear colour.
cv::Mat UnlikePaper(const cv::Mat& image, const cv::Vec3f& balance)
{
    cv::Mat out(image.size(), CV_8UC1);
    const float least = float(kLeastAreaChroma), share = float(kAreaChromaShare);
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3b* in = image.ptr<cv::Vec3b>(r);
        uint8_t* o = out.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c) {
            const float b = in[c][0] * balance[0], g = in[c][1] * balance[1], red = in[c][2] * balance[2];
            const float brightest = std::max({b, g, red}), chroma = brightest - std::min({b, g, red});
            o[c] = chroma >= least && chroma >= share * brightest ? 255 : 0;
        }
    }
    return out;
}

} // namespace

cv::Mat ColourAreas(const cv::Mat& image, const cv::Mat& even, const cv::Mat& paper, int textHeight)
{
    if (image.empty() || image.channels() != 3 || even.size() != image.size() || textHeight <= 0)
        return {};
    cv::Mat coloured = UnlikePaper(image, PaperBalance(image, even, paper, textHeight));
    if (cv::countNonZero(coloured) == 0)
        return {};
    // Coloured print (a red heading, a blue signature, a seal's ring and
    // characters) is strokes, thinner than the disc; an area holds it
    // whole, all but a few holes where it is nearly the paper's colour,
    // which the window's majority closes.
    const int solid = std::max(1, int(std::lround(kSolidColour * textHeight)));
    cv::morphologyEx(coloured, coloured, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * solid + 1, 2 * solid + 1)));
    const int side = std::max(3, int(std::lround(kColourWindow * textHeight)));
    cv::Mat share;
    cv::blur(coloured, share, cv::Size(side, side), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::Mat areas = share > kColouredWindow * 255.0;
    // Off the paper nothing is read: a desk round the sheet is no area of
    // it, and would wrap the page in one.
    if (!paper.empty())
        areas &= paper;
    if (cv::countNonZero(areas) == 0)
        return {};
    return areas;
}

cv::Mat ColourAreasOnPage(const PreparedPage& page)
{
    if (page.colourAreas.empty() || page.grey.empty())
        return {};
    cv::Mat onPage;
    cv::warpAffine(page.colourAreas, onPage, page.toPage, page.grey.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    return onPage;
}
