/*
 * Levels a line of text whose middle bends along its columns. StraightenRegion has FitLineCurve
 * measure the mask's ink in windows one text height wide, fit a weighted polynomial through their
 * middles, drop the windows that stray and fit again. The curve's rise and its unexplained scatter
 * then decide whether the line counts as bent; if it does, mask and ink are rebuilt with the same
 * shift for each column. Empty coefficients stand for no curve and leave the region untouched.
 */
#include "ocr/layout/LineCurve.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The middle of one window's ink and how much ink it holds.
struct WindowMiddle {
    double x = 0.0;
    double middle = 0.0;
    double weight = 0.0;
};

// Each window of width columns whose ink is a character's height tall.
std::vector<WindowMiddle> WindowMiddles(const cv::Mat& mask, int width, int textHeight)
{
    std::vector<WindowMiddle> windows;
    std::vector<int> rows(size_t(mask.rows));
    for (int x0 = 0; x0 < mask.cols; x0 += width) {
        const int x1 = std::min(mask.cols, x0 + width);
        std::fill(rows.begin(), rows.end(), 0);
        int total = 0;
        double columns = 0.0;
        for (int y = 0; y < mask.rows; ++y) {
            const uint8_t* row = mask.ptr<uint8_t>(y);
            for (int x = x0; x < x1; ++x)
                if (row[x]) {
                    ++rows[size_t(y)];
                    // Summed for the ink's mean column, so that a character at a window's edge is
                    // fitted where it stands.
                    columns += x;
                }
            total += rows[size_t(y)];
        }
        if (total == 0)
            continue;
        // The ink's rows without its outermost specks (a twentieth of the
        // ink above and below).
        const int trim = total / 20;
        // Each scan stops at the row where the ink seen first exceeds trim: of 200 pixels, the row
        // holding the eleventh. Below 20 pixels trim is 0 and only blank rows are skipped.
        int top = 0, bottom = mask.rows - 1;
        for (int seen = 0; top < mask.rows && (seen += rows[size_t(top)]) <= trim;)
            ++top;
        for (int seen = 0; bottom > 0 && (seen += rows[size_t(bottom)]) <= trim;)
            --bottom;
        const int tall = bottom - top + 1;
        // For a text height of 20, windows 12 to 36 rows tall are kept.
        if (tall < kCharacterRows * textHeight || tall > kTallestWindow * textHeight)
            continue;
        windows.push_back({columns / total, 0.5 * (top + bottom), double(total)});
    }
    return windows;
}

// The weighted least-squares polynomial of the given degree through the
// windows' middles, columns divided by scale.
std::vector<double> FitPolynomial(const std::vector<WindowMiddle>& windows, int degree, double scale)
{
    const int n = degree + 1;
    cv::Mat a = cv::Mat::zeros(n, n, CV_64F), b = cv::Mat::zeros(n, 1, CV_64F);
    for (const WindowMiddle& w : windows) {
        // The matrix needs powers up to twice the degree, hence 2n - 1 of them. Columns divided by
        // scale stay between 0 and 1, so high powers do not swamp the low ones.
        std::vector<double> powers(size_t(2 * n - 1), 1.0);
        for (size_t k = 1; k < powers.size(); ++k)
            powers[k] = powers[k - 1] * (w.x / scale);
        for (int i = 0; i < n; ++i) {
            b.at<double>(i) += w.weight * w.middle * powers[size_t(i)];
            for (int j = 0; j < n; ++j)
                a.at<double>(i, j) += w.weight * powers[size_t(i + j)];
        }
    }
    cv::Mat c;
    if (!cv::solve(a, b, c, cv::DECOMP_SVD))
        return {};
    return std::vector<double>(c.begin<double>(), c.end<double>());
}

// The degree a line of this many windows bears: a straight tilt for a few
// characters, a bend for a dozen, an edge falling away for more.
int DegreeFor(size_t windows)
{
    return windows < 6 ? 1 : windows < 12 ? 2 : 3;
}

// The middles' scatter about the curve as a share of their scatter about
// their mean (both weighted by ink); 0 for middles all on one row.
double UnexplainedScatter(const std::vector<WindowMiddle>& windows, const LineCurve& curve)
{
    double weight = 0.0, mean = 0.0;
    for (const WindowMiddle& w : windows) {
        weight += w.weight;
        mean += w.weight * w.middle;
    }
    mean /= weight;
    double aboutMean = 0.0, aboutCurve = 0.0;
    for (const WindowMiddle& w : windows) {
        aboutMean += w.weight * (w.middle - mean) * (w.middle - mean);
        aboutCurve += w.weight * (w.middle - curve.At(w.x)) * (w.middle - curve.At(w.x));
    }
    // The root makes this a ratio of distances, not of squares: sums of 4 about the curve and 64
    // about the mean give 0.25.
    return aboutMean > 0.0 ? std::sqrt(aboutCurve / aboutMean) : 0.0;
}

} // namespace

double LineCurve::At(double x) const
{
    x = std::clamp(x, first, last);
    double value = 0.0;
    // Horner's rule, from the highest coefficient down; without coefficients the result is 0.
    for (size_t k = coefficients.size(); k-- > 0;)
        value = value * (x / scale) + coefficients[k];
    return value;
}

double LineCurve::Span(int first, int last) const
{
    double low = At(first), high = low;
    // Every whole column is tried, since a bend can peak between the ends.
    for (int x = first + 1; x <= last; ++x) {
        low = std::min(low, At(x));
        high = std::max(high, At(x));
    }
    return high - low;
}

LineCurve FitLineCurve(const cv::Mat& mask, int textHeight)
{
    LineCurve curve;
    if (mask.empty() || textHeight <= 0)
        return curve;
    std::vector<WindowMiddle> windows = WindowMiddles(mask, textHeight, textHeight);
    if (windows.size() < size_t(kLeastWindows))
        return curve;
    curve.scale = std::max(1, mask.cols);
    curve.coefficients = FitPolynomial(windows, DegreeFor(windows.size()), curve.scale);
    // Set before the strays are judged, because At clamps its column to this range.
    curve.first = windows.front().x;
    curve.last = windows.back().x;
    if (curve.coefficients.empty())
        return curve;
    std::erase_if(windows, [&](const WindowMiddle& w) {
        return std::abs(curve.At(w.x) - w.middle) > kStrayWindow * textHeight;
    });
    // If too few windows survive, the first fit must not stand either: cleared coefficients report
    // no curve.
    curve.coefficients.clear();
    if (windows.size() >= size_t(kLeastWindows)) {
        curve.coefficients = FitPolynomial(windows, DegreeFor(windows.size()), curve.scale);
        curve.first = windows.front().x;
        curve.last = windows.back().x;
    }
    if (!curve.coefficients.empty())
        curve.unexplained = UnexplainedScatter(windows, curve);
    return curve;
}

bool StraightenRegion(OcrRegion& region, int textHeight)
{
    if (region.alone || region.mask.empty() || region.ink.size() != region.mask.size())
        return false;
    const LineCurve curve = FitLineCurve(region.mask, textHeight);
    if (curve.coefficients.empty())
        return false;
    const cv::Rect ink = cv::boundingRect(region.mask);
    const double span = curve.Span(ink.x, ink.br().x - 1);
    // With a text height of 20, a span under 5 rows is left, one from 5 up to 8 is levelled only
    // if the curve explains the scatter well enough, and 8 or more is levelled regardless.
    if (span < kBentLine * textHeight ||
        (span < kClearBend * textHeight && curve.unexplained > kUnexplainedScatter))
        return false;
    double level = 0.0;
    for (int x = ink.x; x < ink.br().x; ++x)
        level += curve.At(x);
    level /= ink.width;
    cv::Mat mask = cv::Mat::zeros(region.mask.size(), region.mask.type());
    cv::Mat inked = cv::Mat::zeros(region.ink.size(), region.ink.type());
    for (int x = 0; x < mask.cols; ++x) {
        // Rows count downward, so a curve below the level gives a positive shift and moves the
        // column up: 23.6 against 20 gives 4, and row 10 takes row 14. Ink pushed past the mask's
        // edge is lost.
        const int shift = int(std::lround(curve.At(x) - level));
        for (int y = std::max(0, -shift); y < mask.rows && y + shift < mask.rows; ++y) {
            mask.at<uint8_t>(y, x) = region.mask.at<uint8_t>(y + shift, x);
            inked.at<uint8_t>(y, x) = region.ink.at<uint8_t>(y + shift, x);
        }
    }
    region.mask = mask;
    region.ink = inked;
    return true;
}
