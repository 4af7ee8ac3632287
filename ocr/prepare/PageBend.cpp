#include "ocr/prepare/PageBend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace {

// Ink darker than its surround by this many grey levels (the print, and
// the print shaded toward a spine).
constexpr double kInkContrast = 12.0;
// The share of a character's square its strokes cover, about (a few
// strokes of a small Chinese character or a Latin letter less, a heavy
// character more).
constexpr double kCharacterInk = 0.25;

// The ink of a grey page (1 ink, 0 paper): darker than the mean of a
// window two characters across by kInkContrast.
cv::Mat InkOf(const cv::Mat& grey, int textHeight)
{
    cv::Mat ink;
    cv::adaptiveThreshold(grey, ink, 1, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 2 * textHeight + 1,
                          kInkContrast);
    return ink;
}

// Each strip's ink per row, smoothed over a sixth of a character and
// brought to a zero mean over the print's rows, and how much ink it holds.
struct StripProfiles {
    std::vector<std::vector<float>> rows;
    std::vector<double> ink;
    int width = 1;
};

// The page's strips, and the rows its print spans in topRow, bottomRow.
StripProfiles ProfilesOf(const cv::Mat& grey, int textHeight, int& topRow, int& bottomRow)
{
    const cv::Mat ink = InkOf(grey, textHeight);
    StripProfiles strips;
    strips.width = std::max(2, int(std::lround(kStripWidth * textHeight)));
    const int count = grey.cols / strips.width;
    cv::Mat sums;
    cv::Mat ink32;
    ink.convertTo(ink32, CV_32F);
    // Row sums of each strip: the ink's columns added in strips.
    cv::resize(ink32(cv::Rect(0, 0, count * strips.width, grey.rows)), sums, cv::Size(count, grey.rows), 0, 0,
               cv::INTER_AREA);
    cv::Mat rowInk;
    cv::reduce(ink32, rowInk, 1, cv::REDUCE_SUM);
    // The print's rows: all but the outermost hundredth of its ink.
    const double total = cv::sum(rowInk)[0];
    double seen = 0.0;
    topRow = 0;
    bottomRow = grey.rows - 1;
    for (int y = 0; y < grey.rows; ++y) {
        seen += rowInk.at<float>(y);
        if (seen <= 0.01 * total)
            topRow = y;
        if (seen < 0.99 * total)
            bottomRow = y;
    }
    const double sigma = std::max(1.0, textHeight / 6.0);
    cv::GaussianBlur(sums, sums, cv::Size(1, 0), 0.1, sigma);
    for (int s = 0; s < count; ++s) {
        std::vector<float> profile(size_t(grey.rows));
        double sum = 0.0;
        for (int y = 0; y < grey.rows; ++y) {
            profile[size_t(y)] = sums.at<float>(y, s) * float(strips.width);
            if (y >= topRow && y <= bottomRow)
                sum += profile[size_t(y)];
        }
        const float mean = float(sum / std::max(1, bottomRow - topRow + 1));
        for (float& v : profile)
            v -= mean;
        strips.rows.push_back(std::move(profile));
        strips.ink.push_back(sum);
    }
    return strips;
}

// How much the page's ink gathers in rows: the sum of its rows' ink
// squared (level lines gather it in their rows, bent ones spread it).
double RowsGathered(const cv::Mat& grey, int textHeight)
{
    cv::Mat rows;
    cv::reduce(InkOf(grey, textHeight), rows, 1, cv::REDUCE_SUM, CV_64F);
    return rows.dot(rows);
}

// How well strip b's rows [first, last] match strip a's moved down by
// shift.
double Match(const std::vector<float>& a, const std::vector<float>& b, int shift, int first, int last)
{
    const int rows = int(a.size());
    double score = 0.0;
    for (int y = std::max(first, -shift); y <= last && y + shift < rows; ++y)
        score += double(a[size_t(y)]) * b[size_t(y + shift)];
    return score;
}

// The move of strip b against strip a best matching their rows [first,
// last], searched within kStripStep text heights of the foretold one, to a
// tenth of a pixel.
double BestMove(const std::vector<float>& a, const std::vector<float>& b, int textHeight, int first, int last,
                double foretold)
{
    const int reach = std::max(1, int(std::lround(kStripStep * textHeight)));
    const int centre = int(std::lround(foretold));
    double best = -1e300;
    int bestShift = centre;
    for (int t = centre - reach; t <= centre + reach; ++t) {
        const double score = Match(a, b, t, first, last);
        if (score > best) {
            best = score;
            bestShift = t;
        }
    }
    const double before = Match(a, b, bestShift - 1, first, last);
    const double after = Match(a, b, bestShift + 1, first, last);
    const double bend = before - 2.0 * best + after;
    return bestShift + (bend < 0.0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0);
}

// Each strip's move from the first strip of print over rows [first, last]:
// each against the strip before it that holds ink, foretold by that one's
// move per strip; a strip with too little ink moves no further than the one
// before it.
std::vector<double> TrackMoves(const StripProfiles& strips, size_t from, size_t to, int textHeight, int first,
                               int last, double leastInk)
{
    std::vector<double> moves(strips.rows.size(), 0.0);
    double perStrip = 0.0;
    size_t previous = from;
    for (size_t s = from + 1; s < to; ++s) {
        moves[s] = moves[s - 1];
        if (strips.ink[s] < leastInk)
            continue;
        const double steps = double(s - previous);
        const double move = BestMove(strips.rows[previous], strips.rows[s], textHeight, first, last, perStrip * steps);
        perStrip = move / steps;
        moves[s] = moves[previous] + move;
        previous = s;
    }
    for (size_t s = to; s < moves.size(); ++s)
        moves[s] = moves[to - 1];
    return moves;
}

// The moves of strips [first, last) smoothed over kSmoothStrips strips
// either side (a page bends smoothly; one strip's match errs by a pixel).
std::vector<double> Smoothed(const std::vector<double>& moves, size_t first, size_t last)
{
    std::vector<double> out = moves;
    const double spread = kSmoothStrips;
    const int reach = int(std::ceil(2.0 * spread));
    for (size_t s = first; s < last; ++s) {
        double sum = 0.0, weight = 0.0;
        for (int k = -reach; k <= reach; ++k) {
            const long i = long(s) + k;
            if (i < long(first) || i >= long(last))
                continue;
            const double w = std::exp(-0.5 * k * k / (spread * spread));
            sum += w * moves[size_t(i)];
            weight += w;
        }
        out[s] = sum / weight;
    }
    for (size_t s = last; s < out.size(); ++s)
        out[s] = out[last - 1];
    return out;
}

double MedianMove(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The most a series strays from its least-squares line over [first, last].
double StraysFromLine(const std::vector<float>& values, size_t first, size_t last)
{
    const double n = double(last - first + 1);
    double mx = 0.0, my = 0.0;
    for (size_t i = first; i <= last; ++i) {
        mx += double(i);
        my += values[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = first; i <= last; ++i) {
        sxy += (double(i) - mx) * (values[i] - my);
        sxx += (double(i) - mx) * (double(i) - mx);
    }
    const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
    double most = 0.0;
    for (size_t i = first; i <= last; ++i)
        most = std::max(most, std::abs(values[i] - (my + slope * (double(i) - mx))));
    return most;
}

// Whether column x of the ink is shade: inked on at least kLeastShade of
// its lines' rows and between them at least kEvenShade as thickly; print
// keeps to its lines. Its lines' rows are those of the columns
// kShadeReference text heights inward of it (a line bending toward the
// spine bends alike a character's width on), rows holding none of their
// ink lying between lines. 1 shade, 0 print, -1 when nothing tells (no ink
// in the column, or no line inward of it).
int ShadeColumn(const cv::Mat& ink, const cv::Mat& columnSums, int x, bool fromRight, int textHeight)
{
    const int reach = int(std::lround(kShadeReference * textHeight));
    const int from = fromRight ? std::max(0, x - textHeight - reach) : std::min(ink.cols, x + textHeight);
    const int to = fromRight ? std::max(0, x - textHeight) : std::min(ink.cols, x + textHeight + reach);
    if (to - from < textHeight)
        return -1;
    // The rows of the reference's print: from its first row of ink to its last.
    int first = ink.rows, last = -1;
    for (int y = 0; y < ink.rows; ++y)
        if (columnSums.at<int>(y, to) > columnSums.at<int>(y, from)) {
            first = std::min(first, y);
            last = y;
        }
    int gaps = 0, lineRows = 0, inGaps = 0, inLines = 0;
    for (int y = first; y <= last; ++y) {
        const int* sums = columnSums.ptr<int>(y);
        const bool between = sums[to] - sums[from] == 0;
        (between ? gaps : lineRows) += 1;
        if (ink.at<uint8_t>(y, x))
            ++(between ? inGaps : inLines);
    }
    if (gaps == 0 || lineRows == 0 || inGaps + inLines == 0)
        return -1;
    const double gapShare = double(inGaps) / gaps, lineShare = double(inLines) / lineRows;
    // Ink as thick between the lines as on them is shade; a column with
    // less ink than that on its lines' rows (a stroke's edge, a speck) tells
    // nothing.
    if (gapShare < kEvenShade * lineShare)
        return 0;
    return lineShare >= kLeastShade ? 1 : -1;
}

// How many columns from one side of the page inward are shade
// (ShadeColumn); the first column of print ends them. At most a quarter of
// the page.
int ShadedColumns(const cv::Mat& ink, const cv::Mat& columnSums, bool fromRight, int textHeight)
{
    int shaded = 0;
    for (int k = 0; k < ink.cols / 4; ++k) {
        const int shade = ShadeColumn(ink, columnSums, fromRight ? ink.cols - 1 - k : k, fromRight, textHeight);
        if (shade == 0)
            break;
        if (shade == 1)
            shaded = k + 1;
    }
    return shaded;
}

} // namespace

float PageBend::At(int x, int y) const
{
    if (top.empty())
        return 0.0f;
    const size_t column = size_t(std::clamp(x, 0, int(top.size()) - 1));
    const float share = bottomRow > topRow ? float(y - topRow) / float(bottomRow - topRow) : 0.0f;
    return top[column] + (bottom[column] - top[column]) * share;
}

double PageBend::Curvature() const
{
    if (top.empty())
        return 0.0;
    // Columns beyond the print hold their last move: only those between
    // tell.
    size_t first = 0, last = top.size() - 1;
    while (first + 1 < top.size() && top[first + 1] == top[first] && bottom[first + 1] == bottom[first])
        ++first;
    while (last > first && top[last - 1] == top[last] && bottom[last - 1] == bottom[last])
        --last;
    if (last <= first + 1)
        return 0.0;
    return std::max(StraysFromLine(top, first, last), StraysFromLine(bottom, first, last));
}

PageBend MeasurePageBend(const cv::Mat& grey, int textHeight)
{
    PageBend bend;
    if (grey.empty() || grey.type() != CV_8UC1 || textHeight <= 0 || grey.cols < 4 * textHeight)
        return bend;
    const StripProfiles strips = ProfilesOf(grey, textHeight, bend.topRow, bend.bottomRow);
    if (bend.bottomRow - bend.topRow < 3 * textHeight)
        return bend;
    const size_t count = strips.rows.size();
    const double leastInk = kLeastStripLines * strips.width * textHeight * kCharacterInk;
    size_t first = 0, last = count;
    while (first < count && strips.ink[first] < leastInk)
        ++first;
    while (last > first && strips.ink[last - 1] < leastInk)
        --last;
    if (last < first + 3)
        return bend;
    // The page's move per strip over all its print's rows; over its upper
    // and lower halves only for how much more one half moves than the other.
    const int middleRow = (bend.topRow + bend.bottomRow) / 2;
    std::vector<double> whole =
        Smoothed(TrackMoves(strips, first, last, textHeight, bend.topRow, bend.bottomRow, leastInk), first, last);
    const std::vector<double> upper =
        Smoothed(TrackMoves(strips, first, last, textHeight, bend.topRow, middleRow, leastInk), first, last);
    const std::vector<double> lower =
        Smoothed(TrackMoves(strips, first, last, textHeight, middleRow, bend.bottomRow, leastInk), first, last);
    // The flat part of a page is the larger: its columns' move is none.
    const auto within = [&](const std::vector<double>& moves) {
        return std::vector<double>(moves.begin() + std::ptrdiff_t(first), moves.begin() + std::ptrdiff_t(last));
    };
    const double level = MedianMove(within(whole));
    std::vector<double> apart(count);
    for (size_t s = 0; s < count; ++s)
        apart[s] = lower[s] - upper[s];
    const double levelApart = MedianMove(within(apart));
    double spread = 0.0, square = 0.0;
    for (size_t s = first; s < last; ++s) {
        whole[s] -= level;
        spread += whole[s] * (apart[s] - levelApart);
        square += whole[s] * whole[s];
    }
    // The lower half's move beyond the upper's, as a share of the page's
    // (a page bends more at one end than at the other), from the middle of
    // one half to the other's.
    const double ratio = square > 0.0 ? std::clamp(spread / square, -kMostHalvesRatio, kMostHalvesRatio) : 0.0;
    const double halves = 0.5 * (bend.bottomRow - bend.topRow);
    std::vector<double> top(count), bottom(count);
    for (size_t s = 0; s < count; ++s) {
        const double move = whole[std::clamp(s, first, last - 1)];
        top[s] = move * (1.0 - ratio * (middleRow - bend.topRow) / halves);
        bottom[s] = move * (1.0 + ratio * (bend.bottomRow - middleRow) / halves);
    }
    // Columns, each strip's move at its middle column and linear between.
    bend.top.resize(size_t(grey.cols));
    bend.bottom.resize(size_t(grey.cols));
    for (int x = 0; x < grey.cols; ++x) {
        const double at = std::clamp((x + 0.5) / strips.width - 0.5, 0.0, double(count - 1));
        const size_t s = std::min(size_t(at), count - 1), next = std::min(s + 1, count - 1);
        const double share = at - double(s);
        bend.top[size_t(x)] = float(top[s] + share * (top[next] - top[s]));
        bend.bottom[size_t(x)] = float(bottom[s] + share * (bottom[next] - bottom[s]));
    }
    return bend;
}

int ClearShadedSides(cv::Mat& grey, int textHeight)
{
    if (grey.empty() || grey.type() != CV_8UC1 || textHeight <= 0 || grey.cols < 8 * textHeight)
        return 0;
    const cv::Mat ink = InkOf(grey, textHeight);
    // Each row's ink summed over the columns before each column.
    cv::Mat columnSums(ink.rows, ink.cols + 1, CV_32S);
    for (int y = 0; y < ink.rows; ++y) {
        int* sums = columnSums.ptr<int>(y);
        const uint8_t* row = ink.ptr<uint8_t>(y);
        sums[0] = 0;
        for (int x = 0; x < ink.cols; ++x)
            sums[x + 1] = sums[x] + row[x];
    }
    const int left = ShadedColumns(ink, columnSums, false, textHeight);
    const int right = ShadedColumns(ink, columnSums, true, textHeight);
    if (left > 0)
        grey.colRange(0, left).setTo(255);
    if (right > 0)
        grey.colRange(grey.cols - right, grey.cols).setTo(255);
    return left + right;
}

bool FlattenBentPage(cv::Mat& grey, int textHeight, std::vector<std::string>* log, const cv::Mat& pictures)
{
    // A picture's edges (a hand's fingers) run in rows of their own: only
    // the print is measured.
    cv::Mat print = grey;
    if (!pictures.empty() && pictures.size() == grey.size()) {
        print = grey.clone();
        print.setTo(255, pictures);
    }
    const PageBend bend = MeasurePageBend(print, textHeight);
    const double curvature = bend.Curvature();
    if (curvature <= kBentPage * textHeight)
        return false;
    float most = 0.0f;
    for (size_t x = 0; x < bend.top.size(); ++x)
        most = std::max({most, std::abs(bend.top[x]), std::abs(bend.bottom[x])});
    if (most < kLeastPageMove * textHeight || most > kMostPageMove * textHeight)
        return false;
    cv::Mat mapX(grey.size(), CV_32F), mapY(grey.size(), CV_32F);
    for (int y = 0; y < grey.rows; ++y) {
        float* mx = mapX.ptr<float>(y);
        float* my = mapY.ptr<float>(y);
        for (int x = 0; x < grey.cols; ++x) {
            mx[x] = float(x);
            my[x] = float(y) + bend.At(x, y);
        }
    }
    cv::Mat flatPrint;
    cv::remap(print, flatPrint, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    // Columns matched to the wrong lines (a table's rules, a picture) move
    // a level page's print apart rather than together.
    if (RowsGathered(flatPrint, textHeight) < (1.0 + kLevelGain) * RowsGathered(print, textHeight))
        return false;
    // Without pictures the print is the page, already flattened.
    cv::Mat flat;
    if (print.data == grey.data)
        flat = flatPrint;
    else
        cv::remap(grey, flat, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    ClearShadedSides(flat, textHeight);
    grey = flat;
    if (log) {
        char line[160];
        std::snprintf(line, sizeof line, "bent page flattened: its lines moved by up to %.0f px (%.1f text heights)",
                      double(most), double(most) / textHeight);
        log->push_back(line);
    }
    return true;
}
