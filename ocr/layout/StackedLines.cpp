#include "ocr/layout/StackedLines.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/ComponentBox.h"

namespace {

// A piece of the region's ink: its label, box and middle.
struct StackedPiece {
    int label = 0;
    cv::Rect box;
    double x = 0.0;
    double y = 0.0;
};

struct TracePoint {
    double x = 0.0;
    double top = 0.0;
};

// The top of a line's ink along its columns: the tops of its characters
// from left to right, joined by straight pieces and carried on beyond its
// ends at the slope of its last kSlopeWindows windows there (a line
// indented, or ending short, goes on bending as it did).
struct TopChain {
    std::vector<TracePoint> points;

    // The slope of the least-squares line through the last kSlopeWindows
    // windows at one end, as rows per column; level until that many tell
    // (two characters' tops differ by their shapes as much as by a bend).
    double EndSlope(bool right) const
    {
        const size_t n = points.size();
        if (n < size_t(kSlopeWindows))
            return 0.0;
        const size_t from = right ? n - size_t(kSlopeWindows) : 0;
        double mx = 0.0, my = 0.0;
        for (size_t k = from; k < from + size_t(kSlopeWindows); ++k) {
            mx += points[k].x;
            my += points[k].top;
        }
        mx /= kSlopeWindows;
        my /= kSlopeWindows;
        double sxy = 0.0, sxx = 0.0;
        for (size_t k = from; k < from + size_t(kSlopeWindows); ++k) {
            sxy += (points[k].x - mx) * (points[k].top - my);
            sxx += (points[k].x - mx) * (points[k].x - mx);
        }
        return sxx > 0.0 ? std::clamp(sxy / sxx, -kSteepestSlope, kSteepestSlope) : 0.0;
    }

    double At(double x) const
    {
        if (x <= points.front().x)
            return points.front().top + (x - points.front().x) * EndSlope(false);
        if (x >= points.back().x)
            return points.back().top + (x - points.back().x) * EndSlope(true);
        const auto after = std::lower_bound(points.begin(), points.end(), x,
                                            [](const TracePoint& p, double v) { return p.x < v; });
        const TracePoint& b = *after;
        const TracePoint& a = *(after - 1);
        return b.x > a.x ? a.top + (x - a.x) * (b.top - a.top) / (b.x - a.x) : b.top;
    }
};

// A line's chain through the pieces: from the highest piece as tall as a
// character in the middle third of their columns (where a line bends
// least steeply), window by window (one text height wide) to either side,
// each window's highest piece whose top lies within kTopReach of the text
// height of the top the chain's slope foretells; a window without one is
// passed over, and kMostMissedWindows such in a row end that side.
TopChain TraceLine(const std::vector<StackedPiece>& pieces, int columns, int textHeight)
{
    TopChain chain;
    const size_t windows = size_t(columns / textHeight + 1);
    std::vector<std::vector<size_t>> inWindow(windows);
    double left = columns, right = 0.0;
    for (const StackedPiece& p : pieces) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    int start = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const StackedPiece& p = pieces[i];
        if (p.box.width < kSpeckSize * textHeight && p.box.height < kSpeckSize * textHeight)
            continue;
        inWindow[size_t(std::clamp(int(p.x) / textHeight, 0, int(windows) - 1))].push_back(i);
        const bool middle = 3 * (p.x - left) >= right - left && 3 * (right - p.x) >= right - left;
        if (middle && p.box.height >= kCharacterTall * textHeight &&
            (start < 0 || p.box.y < pieces[size_t(start)].box.y))
            start = int(i);
    }
    if (start < 0)
        return chain;
    chain.points.push_back({pieces[size_t(start)].x, double(pieces[size_t(start)].box.y)});
    const int first = std::clamp(int(pieces[size_t(start)].x) / textHeight, 0, int(windows) - 1);
    for (const int step : {-1, 1}) {
        int missed = 0;
        for (int w = first + step; w >= 0 && w < int(windows) && missed < kMostMissedWindows; w += step) {
            const TracePoint end = step > 0 ? chain.points.back() : chain.points.front();
            const double slope = chain.EndSlope(step > 0);
            int best = -1;
            for (const size_t i : inWindow[size_t(w)]) {
                const StackedPiece& p = pieces[i];
                const double foretold = end.top + (p.x - end.x) * slope;
                if (std::abs(p.box.y - foretold) <= kTopReach * textHeight &&
                    (best < 0 || p.box.y < pieces[size_t(best)].box.y))
                    best = int(i);
            }
            if (best < 0) {
                ++missed;
                continue;
            }
            missed = 0;
            const TracePoint point{pieces[size_t(best)].x, double(pieces[size_t(best)].box.y)};
            if (step > 0)
                chain.points.push_back(point);
            else
                chain.points.insert(chain.points.begin(), point);
        }
    }
    return chain;
}

// The region's pieces of ink.
std::vector<StackedPiece> PiecesOf(const cv::Mat& mask, cv::Mat& labels)
{
    cv::Mat stats, centres;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centres, 8, CV_32S);
    std::vector<StackedPiece> pieces;
    for (int k = 1; k < count; ++k)
        pieces.push_back({k, ComponentBox(stats, k), centres.at<double>(k, 0), centres.at<double>(k, 1)});
    return pieces;
}

// Whether the pieces below a top line hold a line of their own, not a mark
// hanging low: enough ink beside the top line's, at least a text height wide.
bool HoldsLine(const std::vector<StackedPiece>& below, const std::vector<StackedPiece>& line, int textHeight)
{
    const auto area = [](const std::vector<StackedPiece>& pieces) {
        double sum = 0.0;
        for (const StackedPiece& p : pieces)
            sum += p.box.area();
        return sum;
    };
    int left = INT_MAX, right = INT_MIN;
    for (const StackedPiece& p : below) {
        left = std::min(left, p.box.x);
        right = std::max(right, p.box.br().x);
    }
    return right - left >= textHeight && area(below) >= kLeastLineShare * area(line);
}

// The region cut to one line's pieces: its mask and rectangle one pixel
// round that ink.
OcrRegion LineOf(const OcrRegion& region, const cv::Mat& labels, const std::vector<StackedPiece>& pieces)
{
    int most = 0;
    for (const StackedPiece& p : pieces)
        most = std::max(most, p.label);
    std::vector<uint8_t> kept(size_t(most + 1), 0);
    for (const StackedPiece& p : pieces)
        kept[size_t(p.label)] = 255;
    cv::Mat mask = cv::Mat::zeros(labels.size(), CV_8UC1);
    for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uint8_t* m = mask.ptr<uint8_t>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (l[x] > 0 && l[x] <= most)
                m[x] = kept[size_t(l[x])];
    }
    cv::Rect box = pieces.front().box;
    for (const StackedPiece& p : pieces)
        box |= p.box;
    box = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) & cv::Rect(0, 0, mask.cols, mask.rows);
    OcrRegion line;
    line.mask = mask(box).clone();
    line.rect = box + region.rect.tl();
    line.alone = region.alone;
    return line;
}

// The pieces parted into lines, top first, appended to lines: one line
// traced, the pieces above and below it parted again when each holds a
// line of its own, else kept with it.
void PartLines(std::vector<StackedPiece> pieces, int columns, int textHeight,
               std::vector<std::vector<StackedPiece>>& lines)
{
    const TopChain top = lines.size() + 2 < size_t(kMostStackedLines) ? TraceLine(pieces, columns, textHeight)
                                                                      : TopChain{};
    if (top.points.size() < size_t(kLeastTopWindows)) {
        lines.push_back(std::move(pieces));
        return;
    }
    std::vector<StackedPiece> above, line, below;
    for (const StackedPiece& p : pieces) {
        const double rows = p.y - top.At(p.x);
        (rows < -kAboveTop * textHeight ? above : rows <= kLineBand * textHeight ? line : below).push_back(p);
    }
    const bool partAbove = !above.empty() && HoldsLine(above, line, textHeight);
    const bool partBelow = !below.empty() && HoldsLine(below, line, textHeight);
    if (!partAbove)
        line.insert(line.end(), above.begin(), above.end());
    if (!partBelow)
        line.insert(line.end(), below.begin(), below.end());
    if (partAbove)
        PartLines(std::move(above), columns, textHeight, lines);
    lines.push_back(std::move(line));
    if (partBelow)
        PartLines(std::move(below), columns, textHeight, lines);
}

} // namespace

std::vector<OcrRegion> SplitStackedLines(const OcrRegion& region, int textHeight)
{
    // Two lines need a pitch and a character's height.
    if (region.alone || region.mask.empty() || textHeight <= 0 || region.mask.rows < 2 * textHeight)
        return {region};
    cv::Mat labels;
    std::vector<StackedPiece> pieces = PiecesOf(region.mask, labels);
    // The region's own print may stand taller than the page's (a title,
    // or a face filling more of its em): its lines are parted by the
    // height of its characters, that of its taller pieces; most characters
    // of a bold title are two or three pieces stacked, each shorter.
    std::vector<int> tall;
    for (const StackedPiece& p : pieces)
        if (p.box.height >= kCharacterTall * textHeight)
            tall.push_back(p.box.height);
    if (tall.empty())
        return {region};
    const size_t rank = size_t(kCharacterHeightRank * double(tall.size() - 1));
    std::nth_element(tall.begin(), tall.begin() + std::ptrdiff_t(rank), tall.end());
    const int ownHeight = std::max(textHeight, tall[rank]);
    if (region.mask.rows < 2 * ownHeight)
        return {region};
    std::vector<std::vector<StackedPiece>> lines;
    PartLines(std::move(pieces), region.mask.cols, ownHeight, lines);
    if (lines.size() < 2)
        return {region};
    std::vector<OcrRegion> out;
    for (const std::vector<StackedPiece>& line : lines)
        out.push_back(LineOf(region, labels, line));
    return out;
}
