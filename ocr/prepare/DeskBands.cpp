#include "ocr/prepare/DeskBands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// A dark band along the picture's edge runs along at least kEdgeBandLength
// of that edge, unbroken, no deeper than kEdgeBandDepth of the picture
// across it; it is ink from the edge in, light gaps of fewer than
// kEdgeBandGap pixels bridged, and goes with kEdgeBandPad pixels beyond.
constexpr double kEdgeBandLength = 0.2, kEdgeBandDepth = 0.06;
constexpr int kEdgeBandGap = 6, kEdgeBandPad = 3;
// A band's ink is under 1/kBandDarkness of the paper's light beside it, the
// kBandPaperRank-th of the row from the deepest band's edge to kBandPaperSpan
// times its depth.
constexpr int kBandDarkness = 2, kBandPaperSpan = 3;
constexpr double kBandPaperRank = 0.75;
// A run of rows more than one in kDeepRowsOneIn of which is inked deeper
// than kEdgeBandDepth is no band: the page's own dark reaches the edge.
constexpr int kDeepRowsOneIn = 4;

// Each row's depth of ink from the left edge of a grey picture, light gaps
// of fewer than kEdgeBandGap bridged. Ink is against the paper's light on
// that row just beyond the deepest band (its kBandPaperRank, so that print
// there does not count): the picture's own grey, not an evened-out copy,
// since evening out takes a band wider than its light window for paper.
std::vector<int> DepthsFromEdge(const cv::Mat& grey, int deepest)
{
    std::vector<int> depths(size_t(grey.rows), 0);
    const int from = deepest, to = std::min(grey.cols, kBandPaperSpan * deepest);
    if (to - from < 1)
        return depths;
    const int rank = int((to - from - 1) * kBandPaperRank);
    for (int r = 0; r < grey.rows; ++r) {
        const uint8_t* row = grey.ptr<uint8_t>(r);
        std::array<int, 256> counts{};
        for (int c = from; c < to; ++c)
            ++counts[row[c]];
        int paper = 0, seen = counts[0];
        while (seen <= rank)
            seen += counts[size_t(++paper)];
        int depth = 0, light = 0;
        for (int c = 0; c < grey.cols && light < kEdgeBandGap; ++c) {
            if (row[c] * kBandDarkness < paper) {
                depth = c + 1;
                light = 0;
            } else {
                ++light;
            }
        }
        depths[size_t(r)] = depth;
    }
    return depths;
}

// Marks (255 in bands) the dark bands along the left edge of a grey page
// (the others by turning it): stretches of rows, unbroken for
// kEdgeBandLength of the edge, inked from the edge in no deeper than
// kEdgeBandDepth across.
void MarkLeftBand(const cv::Mat& grey, cv::Mat& bands)
{
    const int deepest = int(kEdgeBandDepth * grey.cols), longest = int(kEdgeBandLength * grey.rows);
    const std::vector<int> depths = DepthsFromEdge(grey, deepest);
    for (int r = 0; r < grey.rows;) {
        if (depths[size_t(r)] == 0) {
            ++r;
            continue;
        }
        const int start = r;
        int deepAt = 0;
        while (r < grey.rows && depths[size_t(r)] > 0) {
            deepAt += depths[size_t(r)] > deepest;
            ++r;
        }
        if (r - start < longest || deepAt * kDeepRowsOneIn > r - start)
            continue;
        for (int k = start; k < r; ++k)
            bands.row(k).colRange(0, std::min(grey.cols, depths[size_t(k)] + kEdgeBandPad)).setTo(255);
    }
}

} // namespace

cv::Mat DeskBands(const cv::Mat& grey)
{
    cv::Mat page = grey.clone(), bands = cv::Mat::zeros(grey.size(), CV_8UC1), turned;
    for (int turn = 0; turn < 4; ++turn) {
        MarkLeftBand(page, bands);
        cv::rotate(page, turned, cv::ROTATE_90_CLOCKWISE);
        std::swap(page, turned);
        cv::rotate(bands, turned, cv::ROTATE_90_CLOCKWISE);
        std::swap(bands, turned);
    }
    return cv::countNonZero(bands) ? bands : cv::Mat();
}
