#include "ocr/prepare/TextHeight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Angle.h"
#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/PrintInk.h"

namespace {

// Lines are measured in strips across them, each this share of the page's
// width within bounds in pixels: narrow enough that a line's rows stay
// level at any remaining turn, wide enough for several characters. A row
// belongs to a line when its ink reaches kLineRowShare of the way from the
// strip's emptiest rows (kSpeckRowRank) to its full rows (kFullRowRank);
// runs lower than kMinLineHeight pixels are specks. kMinLines lines at least
// tell a height.
constexpr int kStripsAcross = 6, kMinStrip = 100, kMaxStrip = 400;
constexpr double kFullRowRank = 0.95, kLineRowShare = 0.2;
// The rows at this rank lie between the lines, where only specks are: the
// level a line's rows must rise above. Rows are smoothed over this many on
// either side.
constexpr double kSpeckRowRank = 0.1;
constexpr int kRowSmoothing = 2;
constexpr int kMinLineHeight = 4;
constexpr size_t kMinLines = 3;
// No run of rows weighs more than this many times the median run's ink.
constexpr double kHeaviestRun = 3.0;
// Components, when too few lines tell the height: at least this side, at
// most this share of the page's smaller side, and not thinner than one to
// kMaxElongation (rules, lines of a table).
constexpr int kMinComponentSide = 4;
constexpr int kMaxComponentShare = 4;
constexpr int kMaxElongation = 4;
constexpr size_t kMinComponents = 5;
// Whole characters lie at the top of the sizes (radicals, dots and marks
// below them): the component side at this rank is the characters' height.
constexpr double kHeightRank = 0.85;
// A line's height against the em of its print: Chinese characters span
// about nine tenths of it, and the smoothing of the rows adds about a pixel.
constexpr double kHeightPerEm = 0.9;
constexpr double kHeightAdded = 1.0;

// A run of a line's rows: its height and its ink.
using Run = std::pair<int, long>;

// Each strip's ink counted by rows along lines turned by angle (degrees)
// across the mask ink: every ink pixel's row taken along the turned lines,
// shifted so that every one lands inside.
std::vector<std::vector<int>> StripProfiles(const cv::Mat& ink, double angle)
{
    const double a = angle * CV_PI / 180.0, s = std::sin(a), c = std::cos(a);
    const int strip = std::clamp(ink.cols / kStripsAcross, kMinStrip, kMaxStrip);
    const int strips = std::max(1, (ink.cols + strip - 1) / strip);
    const int margin = int(std::ceil(std::abs(s) * ink.cols)) + 1;
    const int rows = ink.rows + 2 * margin;
    std::vector<std::vector<int>> profiles(size_t(strips), std::vector<int>(size_t(rows), 0));
    for (int r = 0; r < ink.rows; ++r) {
        const uint8_t* row = ink.ptr<uint8_t>(r);
        for (int x = 0; x < ink.cols; ++x)
            if (row[x]) {
                const long across = std::lround(r * c - x * s) + margin;
                if (across >= 0 && across < rows)
                    ++profiles[size_t(x / strip)][size_t(across)];
            }
    }
    return profiles;
}

// A strip's rows smoothed over kRowSmoothing either side, by a triangle:
// a line's rows dip between its strokes (a thin face's horizontal strokes
// stand out of a low base).
std::vector<int> SmoothRows(const std::vector<int>& profile)
{
    std::vector<int> smooth(profile.size(), 0);
    for (size_t r = 0; r < profile.size(); ++r) {
        int sum = 0, weights = 0;
        for (int d = -kRowSmoothing; d <= kRowSmoothing; ++d) {
            const long at = long(r) + d;
            if (at < 0 || at >= long(profile.size()))
                continue;
            const int w = kRowSmoothing + 1 - std::abs(d);
            sum += w * profile[size_t(at)];
            weights += w;
        }
        smooth[r] = sum / weights;
    }
    return smooth;
}

// The runs of a strip's rows that belong to lines, added to runs. Specks
// between the lines raise every row alike: a line's rows rise kLineRowShare
// of the way from the emptiest rows (between lines) to the full ones.
void AddLineRuns(const std::vector<int>& profile, std::vector<Run>& runs)
{
    const std::vector<int> smooth = SmoothRows(profile);
    std::vector<int> sorted = smooth;
    std::sort(sorted.begin(), sorted.end());
    const int full = sorted[std::min(sorted.size() - 1, size_t(kFullRowRank * double(sorted.size())))];
    const int specks = sorted[size_t(kSpeckRowRank * double(sorted.size()))];
    if (full <= specks)
        return;
    const int line = std::max(1, int(std::lround(specks + kLineRowShare * (full - specks))));
    const int rows = int(profile.size());
    for (int r = 0; r < rows;) {
        if (smooth[size_t(r)] < line) {
            ++r;
            continue;
        }
        const int start = r;
        long mass = 0;
        while (r < rows && smooth[size_t(r)] >= line)
            mass += profile[size_t(r++)];
        if (r - start >= kMinLineHeight)
            runs.emplace_back(r - start, mass);
    }
}

// The ink-weighted median height of the runs. No run weighs more than
// kHeaviestRun of the median run: a logo or a QR code's block beside a few
// lines is one heavy run a strip.
int WeightedMedianHeight(std::vector<Run>& runs)
{
    std::vector<long> masses;
    for (const Run& run : runs)
        masses.push_back(run.second);
    std::nth_element(masses.begin(), masses.begin() + std::ptrdiff_t(masses.size() / 2), masses.end());
    const long heaviest = long(kHeaviestRun * double(masses[masses.size() / 2]));
    long total = 0;
    for (Run& run : runs)
        total += run.second = std::min(run.second, heaviest);
    std::sort(runs.begin(), runs.end());
    long seen = 0;
    for (const auto& [height, mass] : runs) {
        seen += mass;
        if (2 * seen >= total)
            return height;
    }
    return runs.back().first;
}

// The lines' height measured across them, in strips, on the page turned by
// angle (degrees; the page itself is not resampled: each ink pixel's row is
// taken along the turned lines): the ink-weighted median of the runs of
// rows whose ink reaches the strip's line share. 0 with fewer than
// kMinLines runs.
int LineHeight(const cv::Mat& evenGrey, double angle, bool vertical)
{
    cv::Mat ink = PrintInk(evenGrey);
    if (vertical)
        ink = ink.t();
    std::vector<Run> runs;
    for (const std::vector<int>& profile : StripProfiles(ink, vertical ? -angle : angle))
        AddLineRuns(profile, runs);
    if (runs.size() < kMinLines)
        return 0;
    return WeightedMedianHeight(runs);
}

// A high rank of the larger side of the page's character-like components.
int ComponentHeight(const cv::Mat& evenGrey)
{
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

} // namespace

int MeasureHeight(const cv::Mat& evenGrey, double angle, bool vertical)
{
    const int lines = LineHeight(evenGrey, angle, vertical);
    return lines > 0 ? lines : ComponentHeight(evenGrey);
}

int EstimateTextHeight(const cv::Mat& evenGrey)
{
    if (evenGrey.empty())
        return 0;
    return MeasureHeight(evenGrey, 0.0, LinesRunDown(evenGrey));
}

int TextHeightOfEm(int em)
{
    return int(std::lround(kHeightPerEm * em + kHeightAdded));
}
