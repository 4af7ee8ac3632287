#include "ocr/prepare/Angle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/PrintInk.h"
#include "ocr/prepare/TextHeight.h"

namespace {

// The lines' turn is searched on a copy at most this many pixels on its
// longer side: first in steps of kCoarseStep over +-kMaxSkew, then finer
// round the best. A turn below kMinSkew is left alone: the lines drift less
// than a pixel in a hundred. A page needs kMinInkPoints of ink for it.
constexpr int kSkewSide = 1000;
constexpr double kCoarseStep = 0.5, kFineStep = 0.05;
constexpr double kMinSkew = 0.15;
constexpr int kMinInkPoints = 200;

// std::lround without the library call, which costs more than the rest of
// a point's binning: the whole part, then away from zero from a half (the
// fraction, x less its whole part, is exact).
long RoundHalfAway(double x)
{
    const long whole = long(x);
    const double fraction = x - double(whole);
    return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

// How sharply the ink's points gather into lines at a turn: the sum of the
// squared counts of their projection across lines running that way
// (rows, or columns when vertical), one bin per pixel.
double LineScore(const std::vector<cv::Point2f>& points, double degrees, bool vertical, int span,
                 std::vector<int>& bins)
{
    const double a = degrees * CV_PI / 180.0, s = std::sin(a), c = std::cos(a);
    const int offset = span;
    bins.assign(size_t(3 * span + 1), 0);
    for (const cv::Point2f& p : points) {
        const double across = vertical ? p.x * c + p.y * s : p.y * c - p.x * s;
        const long bin = RoundHalfAway(across) + offset;
        if (bin >= 0 && bin < long(bins.size()))
            ++bins[size_t(bin)];
    }
    double score = 0.0;
    for (const int n : bins)
        score += double(n) * n;
    return score;
}

// The print of an evened-out page as points of a copy at most kSkewSide on
// its longer side, and that copy's longer side.
std::vector<cv::Point2f> InkPoints(const cv::Mat& evenGrey, int& span)
{
    const cv::Mat grey = GreyPage(evenGrey);
    const double f = std::min(1.0, double(kSkewSide) / std::max(grey.cols, grey.rows));
    cv::Mat small = grey;
    if (f < 1.0)
        cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
    span = std::max(small.cols, small.rows);
    std::vector<cv::Point2f> points;
    cv::findNonZero(PrintInk(small), points);
    return points;
}

} // namespace

TextLines FindTextLines(const cv::Mat& evenGrey)
{
    TextLines lines;
    if (evenGrey.empty())
        return lines;
    int span = 0;
    const std::vector<cv::Point2f> points = InkPoints(evenGrey, span);
    if (points.size() < size_t(kMinInkPoints))
        return lines;
    std::vector<int> bins;
    double best = -1.0;
    const auto search = [&](double from, double to, double step, const std::vector<bool>& ways) {
        const double centre = lines.angle;
        for (const bool vertical : ways)
            for (double a = from; a <= to + 1e-9; a += step) {
                const double turn = std::clamp(centre + a, -kMaxSkew, kMaxSkew);
                const double score = LineScore(points, turn, vertical, span, bins);
                if (score > best) {
                    best = score;
                    lines.angle = turn;
                    lines.vertical = vertical;
                }
            }
    };
    search(-kMaxSkew, kMaxSkew, kCoarseStep, {false, true});
    search(-kCoarseStep, kCoarseStep, kFineStep, {lines.vertical});
    if (std::abs(lines.angle) < kMinSkew)
        lines.angle = 0.0;
    lines.height = MeasureHeight(evenGrey, lines.angle, lines.vertical);
    return lines;
}

bool LinesRunDown(const cv::Mat& evenGrey)
{
    int span = 0;
    const std::vector<cv::Point2f> points = InkPoints(evenGrey, span);
    std::vector<int> bins;
    return LineScore(points, 0.0, true, span, bins) > LineScore(points, 0.0, false, span, bins);
}
