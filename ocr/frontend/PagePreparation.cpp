#include "ocr/frontend/PagePreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/DocumentDetection.h"
#include "ocr/frontend/ComponentBox.h"

namespace {

// The paper's light is estimated at this fraction of the page's size, by a
// closing wider than any stroke (shrunk pixels; 48 page pixels), then
// smoothed: light changes slowly, print does not.
constexpr int kLightShrink = 4;
constexpr int kLightClosing = 13;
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
// A sheet the document detection finds holds paper when the light inside
// its rectangle (kPaperMargin of its shorter side in from its edges) lies
// kMinSurroundContrast above the light outside it (as far out); the paper is
// then what is lit above kPaperLevel of the way from the surround's light to
// the sheet's, within that outer bound. It counts when it covers at least
// kMinPaperShare of the picture and leaves at least kMinSurroundShare of
// surround. Its edge, where the sheet's shade and the lens blur meet the
// desk, is left out by kPaperInset of its shorter side.
constexpr double kPaperMargin = 0.05;
constexpr int kMinSurroundContrast = 30;
constexpr double kPaperLevel = 0.4;
constexpr double kMinPaperShare = 0.15;
constexpr double kMinSurroundShare = 0.02;
constexpr double kPaperInset = 0.015;
// Coloured marks: a pixel is of a clear colour where its channels, the
// paper's tint taken out, lie at least kLeastChroma apart and
// kChromaShare of its brightest; and darker than the paper by kMarkDepth
// at least. The paper's colour is that of the pixels lit above
// kPaperShare of the picture's. A mark's pieces (a seal's ring is broken
// where it crosses black print) are joined within kMarkJoin of the
// character height; a blob no more than kMarkElongation times longer
// than wide is a seal or a logo, a longer one a line of coloured print.
constexpr int kLeastChroma = 25;
constexpr double kChromaShare = 0.25;
// Inside a mark, a pixel of any tint (kTint), or within kMarkEdge pixels of
// its colour (a photograph's colour is coarser than its grey, so a mark's
// edge goes grey), and at least kMarkLightShare as light as the mark's ink
// (its median brightest channel) is the mark, unless it holds black of at
// least kPrintUnderMark (optical density, natural log: 26 % darker than the
// paper) once the mark's ink is taken out.
constexpr int kTint = 10;
constexpr double kMarkLightShare = 0.7;
constexpr float kPrintUnderMark = 0.3f;
// Black is told from a mark's ink by colour only where the ink leaves a
// channel nearly clear, its density there at most kClearestInkChannel (a
// seal's red); in an ink dark in every channel (a navy logo) a photograph's
// coarse colour passes for black along every edge.
constexpr float kClearestInkChannel = 0.25f;
// The paper round a mark: this rank of the grey of its box's pixels of no
// tint, print among them.
constexpr double kPaperAroundMark = 0.75;
constexpr int kMarkEdge = 2;
constexpr int kMarkDepth = 30;
constexpr double kPaperShare = 0.5;
constexpr double kMarkJoin = 0.3;
constexpr double kMarkElongation = 2.0;
// A sheet whose found edge cuts through print is no sheet: the page fills
// the picture, its far side in shade. Beyond the found paper, in a ring
// from kNearRing to kFarRing of the sheet's shorter side out (past its
// shadow and the inset), print as dense as kCutPrint of the paper's own
// means the found edge ran through the page. Print: strokes narrower than
// kPrintStroke pixels at least kPrintContrast darker than the paper beside
// them, in pieces of kLeastPrintPiece pixels or more; the paper's edge
// against the desk is a step, not a stroke, and a desk's grain is faint or
// makes specks.
constexpr double kNearRing = 0.03, kFarRing = 0.08;
constexpr int kPrintStroke = 9, kPrintContrast = 50, kLeastPrintPiece = 20;
constexpr double kCutPrint = 0.25;
// A dark band along the picture's edge (a strip of desk or stand the page
// does not quite cover, too thin for the paper to be found) runs along at
// least kEdgeBandLength of that edge, unbroken, no deeper than kEdgeBandDepth of
// the picture across it; it is ink from the edge in, light gaps of fewer
// than kEdgeBandGap pixels bridged, and goes with kEdgeBandPad pixels beyond.
constexpr double kEdgeBandLength = 0.2, kEdgeBandDepth = 0.06;
constexpr int kEdgeBandGap = 6, kEdgeBandPad = 3;
// A band's ink is under 1/kBandDarkness of the paper's light beside it, the
// kBandPaperRank-th of the row from the deepest band's edge to kBandPaperSpan
// times its depth.
constexpr int kBandDarkness = 2, kBandPaperSpan = 3;
constexpr double kBandPaperRank = 0.75;
// Ink below this grey, on an evened-out page, is what lines and components
// are measured from.
constexpr int kInkLevel = 128;
// Blank kept round the paper when the prepared page is cut down to it: over
// half the widest filter window (the text mask's, 51 pixels).
constexpr int kCropMargin = 32;
// The lines' turn is searched on a copy at most this many pixels on its
// longer side: first in steps of kCoarseStep over +-kMaxSkew, then finer
// round the best. A turn below kMinSkew is left alone: the lines drift less
// than a pixel in a hundred. A page needs kMinInkPoints of ink for it.
constexpr int kSkewSide = 1000;
constexpr double kCoarseStep = 0.5, kFineStep = 0.05;
constexpr double kMinSkew = 0.15;
constexpr int kMinInkPoints = 200;
// A piece of ink at least kLongPiece of the page's longer side long and
// kThinPiece times as long as it is thick, or as sparse as a grid, is a
// line, not print.
constexpr double kLongPiece = 0.1, kThinPiece = 8.0, kSparsePiece = 0.1;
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
// The one height every page is brought to, and the nearness within which it
// is left as it is.
constexpr double kScaleTolerance = 0.05;
// Scaling stays within these factors and this many prepared pixels.
constexpr double kMinScale = 0.2, kMaxScale = 3.0;
constexpr double kMaxPreparedPixels = 60e6;
// A crop's background is the grey at this rank, its ink the one at that;
// closer than kMinCropSpread, the crop is left alone.
constexpr double kCropBackgroundRank = 0.20, kCropInkRank = 0.98;
constexpr int kMinCropSpread = 16;

// The grey levels of an 8-bit image (where the mask, when given, is not 0),
// and the level below which a share of them lies.
struct Levels {
    std::array<size_t, 256> count{};
    size_t total = 0;

    explicit Levels(const cv::Mat& grey, const cv::Mat& mask = cv::Mat())
    {
        for (int r = 0; r < grey.rows; ++r) {
            const uint8_t* row = grey.ptr<uint8_t>(r);
            const uint8_t* in = mask.empty() ? nullptr : mask.ptr<uint8_t>(r);
            for (int c = 0; c < grey.cols; ++c)
                if (!in || in[c]) {
                    ++count[row[c]];
                    ++total;
                }
        }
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
    if (paper.empty()) {
        cv::GaussianBlur(small, small, cv::Size(0, 0), kLightSmoothing, 0, cv::BORDER_REPLICATE);
    } else {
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
    cv::Mat light;
    cv::resize(small, light, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::max(light, 1, light);
    return light;
}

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

// The ink of an evened-out page that is print: a rule, a table's grid or
// the edge of something the page does not cover is one long piece of ink
// that would outweigh every line of print (a rule down the page would make
// the lines run down it, a table's rules would set the rows' fullness): a
// piece at least kLongPiece of the page's longer side across, and
// kThinPiece times as long as thick or filling at most kSparsePiece of its
// box, is left out. 255 print, 0 else.
cv::Mat PrintInk(const cv::Mat& evenGrey)
{
    const cv::Mat ink = GreyPage(evenGrey) < kInkLevel;
    const double span = std::max(ink.cols, ink.rows);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> lines;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const double fill = double(stats.at<int>(i, cv::CC_STAT_AREA)) / (double(w) * h);
        if (std::max(w, h) >= kLongPiece * span &&
            (std::max(w, h) >= kThinPiece * std::min(w, h) || fill <= kSparsePiece))
            lines.push_back(i);
    }
    for (const int i : lines) {
        const cv::Rect box = ComponentBox(stats, i);
        ink(box).setTo(0, labels(box) == i);
    }
    return ink;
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
    const double a = (vertical ? -angle : angle) * CV_PI / 180.0, s = std::sin(a), c = std::cos(a);
    const int strip = std::clamp(ink.cols / kStripsAcross, kMinStrip, kMaxStrip);
    const int strips = std::max(1, (ink.cols + strip - 1) / strip);
    // Rows along the turned lines, shifted so that every one lands inside.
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
    std::vector<std::pair<int, long>> runs;  // height, ink
    long total = 0;
    for (std::vector<int>& profile : profiles) {
        // A line's rows dip between its strokes (a thin face's horizontal
        // strokes stand out of a low base): the rows are smoothed over a
        // few first.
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
        // Specks between the lines raise every row alike: a line's rows
        // rise kLineRowShare of the way from the emptiest rows (between
        // lines) to the full ones.
        std::vector<int> sorted = smooth;
        std::sort(sorted.begin(), sorted.end());
        const int full = sorted[std::min(sorted.size() - 1, size_t(kFullRowRank * double(sorted.size())))];
        const int specks = sorted[size_t(kSpeckRowRank * double(sorted.size()))];
        if (full <= specks)
            continue;
        const int line = std::max(1, int(std::lround(specks + kLineRowShare * (full - specks))));
        for (int r = 0; r < rows;) {
            if (smooth[size_t(r)] < line) {
                ++r;
                continue;
            }
            const int start = r;
            long mass = 0;
            while (r < rows && smooth[size_t(r)] >= line)
                mass += profile[size_t(r++)];
            if (r - start >= kMinLineHeight) {
                runs.emplace_back(r - start, mass);
                total += mass;
            }
        }
    }
    if (runs.size() < kMinLines)
        return 0;
    // No run weighs more than kHeaviestRun of the median run: a logo or a
    // QR code's block beside a few lines is one heavy run a strip.
    std::vector<long> masses;
    for (const auto& run : runs)
        masses.push_back(run.second);
    std::nth_element(masses.begin(), masses.begin() + std::ptrdiff_t(masses.size() / 2), masses.end());
    const long heaviest = long(kHeaviestRun * double(masses[masses.size() / 2]));
    total = 0;
    for (auto& run : runs)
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

// Whether the page's lines run down it rather than across, at its own turn.
bool LinesRunDown(const cv::Mat& evenGrey)
{
    int span = 0;
    const std::vector<cv::Point2f> points = InkPoints(evenGrey, span);
    std::vector<int> bins;
    return LineScore(points, 0.0, true, span, bins) > LineScore(points, 0.0, false, span, bins);
}

int MeasureHeight(const cv::Mat& evenGrey, double angle, bool vertical)
{
    const int lines = LineHeight(evenGrey, angle, vertical);
    return lines > 0 ? lines : ComponentHeight(evenGrey);
}

// Whether print lies beyond the paper found (FindPaper's sheet, its
// shorter side in pixels; the paper at the picture's size and as found, on
// the copy kLightShrink times smaller) nearly as densely as on it.
bool CutsThroughPrint(const cv::Mat& grey, const cv::Mat& paper, const cv::Mat& shrunkPaper, double side)
{
    cv::Mat print;
    cv::morphologyEx(grey, print, cv::MORPH_BLACKHAT,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kPrintStroke, kPrintStroke)));
    print = print >= kPrintContrast;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(print, labels, stats, centroids, 8, CV_32S);
    std::vector<uint8_t> piece(size_t(n), 0);
    for (int i = 1; i < n; ++i)
        piece[size_t(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= kLeastPrintPiece ? 255 : 0;
    for (int r = 0; r < print.rows; ++r) {
        const int* label = labels.ptr<int>(r);
        uint8_t* out = print.ptr<uint8_t>(r);
        for (int c = 0; c < print.cols; ++c)
            out[c] = piece[size_t(label[c])];
    }
    // The ring by each pixel's distance from the paper: growing the paper
    // by discs that wide costs a frame's worth of work for every pixel of
    // their diameter. The paper was found on the shrunk copy, so the
    // distances are taken there, where they cost a sixteenth.
    const auto reach = [&](double share) {
        return double(std::max(1, int(std::lround(share * side)))) / kLightShrink;
    };
    cv::Mat distance, ring;
    cv::distanceTransform(shrunkPaper == 0, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::resize((distance > reach(kNearRing)) & (distance <= reach(kFarRing)), ring, grey.size(), 0, 0,
               cv::INTER_NEAREST);
    const int ringArea = cv::countNonZero(ring), paperArea = cv::countNonZero(paper);
    if (ringArea == 0 || paperArea == 0)
        return false;
    const double beyond = double(cv::countNonZero(print & ring)) / ringArea;
    const double on = double(cv::countNonZero(print & paper)) / paperArea;
    return on > 0.0 && beyond >= kCutPrint * on;
}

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
        if (r - start < longest || deepAt * 4 > r - start)
            continue;
        for (int k = start; k < r; ++k)
            bands.row(k).colRange(0, std::min(grey.cols, depths[size_t(k)] + kEdgeBandPad)).setTo(255);
    }
}

// The dark bands along the edges of a grey page: 255 in them, 0 elsewhere;
// empty when there are none.
cv::Mat EdgeBands(const cv::Mat& grey)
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

} // namespace

cv::Mat GreyPage(const cv::Mat& image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat FindPaper(const cv::Mat& image)
{
    if (image.empty())
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    const DetectionArguments& d = kCaptureDetection;
    cv::RotatedRect sheet;
    if (!DetectDocument(sheet, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, grey, d.thresholdFactor))
        return cv::Mat();
    // The sheet's rectangle only says where to look: a page seen at a slant
    // is no rectangle. The paper is what is lit like paper there, on a
    // shrunk copy with its print closed over.
    const cv::Size shrunk(std::max(1, grey.cols / kLightShrink), std::max(1, grey.rows / kLightShrink));
    cv::Mat light;
    cv::resize(grey, light, shrunk, 0, 0, cv::INTER_AREA);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kLightClosing, kLightClosing));
    cv::morphologyEx(light, light, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    const auto area = [&](double grow) {
        cv::RotatedRect r(sheet.center / float(kLightShrink), sheet.size / float(kLightShrink), sheet.angle);
        const float by = float(grow * std::min(r.size.width, r.size.height));
        r.size.width += 2 * by;
        r.size.height += 2 * by;
        cv::Mat mask = cv::Mat::zeros(shrunk, CV_8UC1);
        std::vector<cv::Point> corners = RectCorners(r);
        corners.pop_back();  // the closing repeat
        cv::fillConvexPoly(mask, corners, cv::Scalar(255));
        return mask;
    };
    const cv::Mat inner = area(-kPaperMargin), outer = area(kPaperMargin);
    const int sheetGrey = Levels(light, inner).Rank(0.5), surroundGrey = Levels(light, outer == 0).Rank(0.5);
    if (sheetGrey - surroundGrey < kMinSurroundContrast)
        return cv::Mat();
    cv::Mat lit = light > surroundGrey + kPaperLevel * (sheetGrey - surroundGrey);
    lit &= outer;
    // The largest lit piece, with the dark it encloses (pictures, blots).
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(lit, labels, stats, centroids, 4, CV_32S);
    int largest = 0;
    for (int i = 1; i < n; ++i)
        if (largest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    if (largest == 0)
        return cv::Mat();
    cv::Mat paper = labels == largest;
    cv::Mat outside = paper.clone();
    cv::copyMakeBorder(outside, outside, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(outside, cv::Point(0, 0), cv::Scalar(128));
    paper = outside(cv::Rect(1, 1, paper.cols, paper.rows)) != 128;
    const int inset = std::max(1, int(std::lround(kPaperInset * std::min(sheet.size.width, sheet.size.height) /
                                                  kLightShrink)));
    cv::Mat shrunkPaper;
    cv::erode(paper, shrunkPaper,
              cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * inset + 1, 2 * inset + 1)));
    cv::resize(shrunkPaper, paper, grey.size(), 0, 0, cv::INTER_NEAREST);
    const size_t inside = size_t(cv::countNonZero(paper)), all = grey.total();
    if (double(inside) < kMinPaperShare * double(all) || double(all - inside) < kMinSurroundShare * double(all))
        return cv::Mat();
    if (CutsThroughPrint(grey, paper, shrunkPaper, std::min(sheet.size.width, sheet.size.height)))
        return cv::Mat();
    return paper;
}

cv::Mat GreyWithoutColourMarks(const cv::Mat& image, const cv::Mat& paper, int textHeight)
{
    if (image.empty() || image.channels() != 3 || textHeight <= 0)
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    // The paper's tint, from its lit pixels, divided out of each channel.
    const cv::Mat lit = grey >= Levels(grey, paper).Rank(kPaperShare);
    cv::Mat within = paper.empty() ? lit : (lit & paper);
    const cv::Scalar tint = cv::mean(image, within);
    const double white = std::max({tint[0], tint[1], tint[2], 1.0});
    const float scale[3] = {float(white / std::max(tint[0], 1.0)), float(white / std::max(tint[1], 1.0)),
                            float(white / std::max(tint[2], 1.0))};
    // A pixel's brightest channel and its chroma (brightest less darkest),
    // the tint divided out; a pass a row, not a picture's worth of
    // temporaries for each step.
    const auto balance = [&](const cv::Vec3b& p, float& brightest, float& chroma) {
        const float b = float(p[0]) * scale[0], g = float(p[1]) * scale[1], r = float(p[2]) * scale[2];
        brightest = std::max({b, g, r});
        chroma = brightest - std::min({b, g, r});
    };
    const float deepest = float(white - kMarkDepth), share = float(kChromaShare), least = float(kLeastChroma);
    cv::Mat coloured(image.size(), CV_8U);
    int colouredCount = 0;
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3b* in = image.ptr<cv::Vec3b>(r);
        const uint8_t* g = grey.ptr<uint8_t>(r);
        const uint8_t* onPaper = paper.empty() ? nullptr : paper.ptr<uint8_t>(r);
        uint8_t* out = coloured.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols; ++c) {
            float brightest, chroma;
            balance(in[c], brightest, chroma);
            const bool mark = chroma >= least && chroma >= share * brightest && float(g[c]) <= deepest &&
                              (!onPaper || onPaper[c]);
            out[c] = mark ? 255 : 0;
            colouredCount += mark;
        }
    }
    if (colouredCount == 0)
        return cv::Mat();
    // Blobs of colour, their broken pieces joined.
    const int join = std::max(1, int(std::lround(kMarkJoin * textHeight)));
    cv::Mat joined;
    cv::morphologyEx(coloured, joined, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * join + 1, 2 * join + 1)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    const double leastSide = kLeastMarkSide * textHeight;
    std::vector<cv::Rect> marks;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (std::min(w, h) >= leastSide && std::max(w, h) <= kMarkElongation * std::min(w, h))
            // Grown by the join: the mark's blurred fringe, too faint to
            // count as its colour, would otherwise stay as a rule along the
            // box's edge against the paper cleared inside it.
            marks.push_back(cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT) - join, stats.at<int>(i, cv::CC_STAT_TOP) - join,
                                     w + 2 * join, h + 2 * join) &
                            cv::Rect(0, 0, image.cols, image.rows));
    }
    if (marks.empty())
        return cv::Mat();
    // Inside a mark's box (its letters inside the ring too) the pixels of
    // its colour, its edges' blend with paper included (any tint, or any
    // next to its colour, as bright as the mark's ink at least), become the
    // paper's light near them (the grey's local brightest, or the paper's
    // round the mark where that is lighter). Black print
    // under the mark is darker than the mark's ink however tinted, and
    // stays as it is; so does a thin or blurred stroke of print crossing
    // it, as light as the mark's ink there but of another colour: each such
    // pixel is split into two inks whose densities add, black (alike in
    // every channel) and the mark's (its median pixel's, channel by
    // channel), and keeps its black where that is at least kPrintUnderMark
    // (where the ink leaves a channel clear).
    cv::Mat out = grey.clone();
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * join + 1, 2 * join + 1));
    const cv::Mat edge = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kMarkEdge + 1, 2 * kMarkEdge + 1));
    const float logTint[3] = {float(std::log(std::max(tint[0], 1.0))), float(std::log(std::max(tint[1], 1.0))),
                              float(std::log(std::max(tint[2], 1.0)))};
    std::array<float, 256> logOf;
    for (int v = 0; v < 256; ++v)
        logOf[size_t(v)] = float(std::log(std::max(v, 1)));
    const auto density = [&](const cv::Vec3b& p) {
        return cv::Vec3f(std::max(0.0f, logTint[0] - logOf[p[0]]), std::max(0.0f, logTint[1] - logOf[p[1]]),
                         std::max(0.0f, logTint[2] - logOf[p[2]]));
    };
    const float paperGrey = float(std::max(1.0, 0.114 * tint[0] + 0.587 * tint[1] + 0.299 * tint[2]));
    for (const cv::Rect& box : marks) {
        cv::Mat brightest(box.size(), CV_32F), chroma(box.size(), CV_32F);
        std::vector<float> inkLight;
        std::array<std::vector<float>, 3> inkDensity;
        for (int r = 0; r < box.height; ++r)
            for (int c = 0; c < box.width; ++c) {
                const cv::Vec3b& p = image.at<cv::Vec3b>(box.y + r, box.x + c);
                balance(p, brightest.at<float>(r, c), chroma.at<float>(r, c));
                if (coloured.at<uint8_t>(box.y + r, box.x + c)) {
                    inkLight.push_back(brightest.at<float>(r, c));
                    const cv::Vec3f d = density(p);
                    for (size_t k = 0; k < 3; ++k)
                        inkDensity[k].push_back(d[int(k)]);
                }
            }
        if (inkLight.empty())
            continue;
        const auto median = [](std::vector<float>& v) {
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const float markLight = median(inkLight);
        const cv::Vec3f ink(median(inkDensity[0]), median(inkDensity[1]), median(inkDensity[2]));
        // Least squares of a pixel's density as black + amount × ink.
        const float inkSum = ink[0] + ink[1] + ink[2], inkSquare = ink.dot(ink);
        const float det = 3.0f * inkSquare - inkSum * inkSum;
        const bool unmix = det > 1e-6f && std::min({ink[0], ink[1], ink[2]}) <= kClearestInkChannel;
        cv::Mat nearColour;
        cv::dilate(coloured(box), nearColour, edge);
        cv::Mat light;
        cv::dilate(grey(box), light, disc);
        // Where the mark is solid wider than the disc (a logo's filled
        // shape), the nearest paper lies beyond the disc's reach: the paper
        // of the box round the mark is the least its light is.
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
        for (int r = 0; r < box.height; ++r)
            for (int c = 0; c < box.width; ++c) {
                if ((chroma.at<float>(r, c) < kTint && !nearColour.at<uint8_t>(r, c)) ||
                    brightest.at<float>(r, c) < kMarkLightShare * markLight)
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
    return out;
}

cv::Mat EvenOutLight(const cv::Mat& image, const cv::Mat& paper)
{
    if (image.empty())
        return cv::Mat();
    const cv::Mat grey = GreyPage(image);
    const cv::Mat light = PaperLight(grey, paper);
    cv::Mat even;
    cv::divide(grey, light, even, 255.0);
    const Levels levels(even, paper);
    const int lower = levels.Rank(kLowerPaperRank), upper = levels.Rank(kUpperPaperRank);
    const double grain = (upper - lower) / kRankSpreadPerSigma;
    const int paperLevel = int(std::lround(upper - kUpperRankAboveMean * grain - kGrainKept * grain));
    const int ink = levels.Rank(kInkRank);
    if (paperLevel - ink >= kMinInkContrast)
        even = Stretch(even, std::min(ink, int(paperLevel - 255.0 / kMaxGain)), paperLevel);
    if (!paper.empty())
        even.setTo(255, paper == 0);
    return even;
}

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

double ScaleForTextHeight(int height)
{
    if (height <= 0)
        return 1.0;
    const double scale = std::clamp(double(kPreparedTextHeight) / height, kMinScale, kMaxScale);
    return std::abs(scale - 1.0) <= kScaleTolerance ? 1.0 : scale;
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

// Cuts the prepared page down to the box of everything but the blank off the
// paper, kCropMargin pixels round it, and moves its way back to the picture
// by as much: a desk frame's surround is read as nothing, at a full page's
// cost in every filter. The margin keeps every filter's window over the
// paper as it was.
void CropToPaper(PreparedPage& page)
{
    cv::Mat marked;
    cv::compare(page.grey, 255, marked, cv::CMP_LT);
    const cv::Rect ink = cv::boundingRect(marked);
    if (ink.empty())
        return;
    const cv::Rect crop = (ink - cv::Point(kCropMargin, kCropMargin) + cv::Size(2 * kCropMargin, 2 * kCropMargin)) &
                          cv::Rect(0, 0, page.grey.cols, page.grey.rows);
    if (crop.size() == page.grey.size())
        return;
    page.grey = page.grey(crop).clone();
    cv::Matx23d& m = page.toPage;
    m(0, 2) += m(0, 0) * crop.x + m(0, 1) * crop.y;
    m(1, 2) += m(1, 0) * crop.x + m(1, 1) * crop.y;
}

PreparedPage PreparePage(const cv::Mat& image)
{
    PreparedPage page;
    if (image.empty())
        return page;
    page.size = image.size();
    const cv::Mat grey = GreyPage(image);
    cv::Mat paper = FindPaper(grey);
    cv::Mat even = EvenOutLight(grey, paper);
    // Without a surround found, a thin strip of one along an edge (too thin
    // to tell a sheet by) is no paper: off it, as a desk is, it is neither
    // read nor let darken the ink's level in the light's stretch.
    if (paper.empty()) {
        if (const cv::Mat bands = EdgeBands(grey); !bands.empty()) {
            paper = bands == 0;
            even = EvenOutLight(grey, paper);
        }
    }
    const TextLines lines = FindTextLines(even);
    if (image.channels() == 3) {
        const cv::Mat marksOut = GreyWithoutColourMarks(image, paper, lines.height);
        if (!marksOut.empty())
            even = EvenOutLight(marksOut, paper);
    }
    page.angle = lines.angle;
    page.textHeight = lines.height;
    page.scale = ScaleForTextHeight(page.textHeight);
    const double pixels = double(even.total()) * page.scale * page.scale;
    if (pixels > kMaxPreparedPixels)
        page.scale = std::max(std::min(1.0, page.scale), page.scale * std::sqrt(kMaxPreparedPixels / pixels));
    if (page.angle == 0.0) {
        page.grey = ScalePage(even, page.scale);
        page.toPage = cv::Matx23d(1.0 / page.scale, 0, 0, 0, 1.0 / page.scale, 0);
        CropToPaper(page);
        return page;
    }
    // One resampling for the turn and an enlargement; a page shrunk much is
    // shrunk by area first, so that its strokes do not alias.
    cv::Mat source = even;
    double turnScale = page.scale;
    if (page.scale < 1.0) {
        source = ScalePage(even, page.scale);
        turnScale = 1.0;
    }
    const cv::Point2f centre(source.cols / 2.0f, source.rows / 2.0f);
    cv::Mat forward = cv::getRotationMatrix2D(centre, page.angle, turnScale);
    const cv::Rect2f bounds = cv::RotatedRect(centre, cv::Size2f(source.size()) * float(turnScale),
                                              float(-page.angle))
                                  .boundingRect2f();
    forward.at<double>(0, 2) -= bounds.x;
    forward.at<double>(1, 2) -= bounds.y;
    const cv::Size size(int(std::ceil(bounds.width)), int(std::ceil(bounds.height)));
    cv::warpAffine(source, page.grey, forward, size, turnScale > 1.0 ? cv::INTER_CUBIC : cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
    // Back to the picture: undo the turn, then the shrink done first.
    cv::Matx23d back;
    cv::invertAffineTransform(forward, back);
    if (source.data != even.data) {
        const double undo = double(even.cols) / source.cols;
        back = back * undo;
    }
    page.toPage = back;
    CropToPaper(page);
    return page;
}

cv::Rect ToPageRect(const cv::Rect& prepared, const PreparedPage& page)
{
    const cv::Point2d corners[] = {{double(prepared.x), double(prepared.y)},
                                   {double(prepared.br().x), double(prepared.y)},
                                   {double(prepared.x), double(prepared.br().y)},
                                   {double(prepared.br().x), double(prepared.br().y)}};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const cv::Point2d& p : corners) {
        const cv::Matx23d& m = page.toPage;
        const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    const cv::Rect rect(cv::Point(int(std::floor(left)), int(std::floor(top))),
                        cv::Point(int(std::ceil(right)), int(std::ceil(bottom))));
    return rect & cv::Rect(cv::Point(0, 0), page.size);
}

cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page)
{
    if (scale <= 0.0)
        return {};
    PreparedPage scaled;
    scaled.size = page;
    scaled.toPage = cv::Matx23d(1.0 / scale, 0, 0, 0, 1.0 / scale, 0);
    return ToPageRect(prepared, scaled);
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
