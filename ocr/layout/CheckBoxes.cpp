#include "ocr/layout/CheckBoxes.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/ComponentBox.h"
#include "ocr/prepare/Size.h"

namespace {

// A box grows by this share of the character height when it is taken out.
constexpr double kBoxGrowth = 0.15;

// The share of a run of pixels (a box's side seen from inside, along its
// length) that holds ink within the band, and the band's ink across at the
// middle of its inked length (a tick's end touching the side counts little).
struct SideInk {
    double covered = 0.0;
    double thickness = 0.0;
};

// The ink of one side of the piece's box: along its length (x or y),
// whether any pixel of the band (depth pixels in from that side) is the
// piece's, and how many follow on from the first without a gap (a tick
// inside, apart from the side, adds nothing to its thickness).
SideInk InkOfSide(const cv::Mat& piece, bool upright, bool far, int depth)
{
    const int length = upright ? piece.rows : piece.cols, across = upright ? piece.cols : piece.rows;
    std::vector<int> inked;
    for (int a = 0; a < length; ++a) {
        int here = 0;
        for (int d = 0; d < depth && d < across; ++d) {
            const int b = far ? across - 1 - d : d;
            const bool ink = upright ? piece.at<uint8_t>(a, b) != 0 : piece.at<uint8_t>(b, a) != 0;
            if (ink)
                ++here;
            else if (here > 0)
                break;
        }
        if (here > 0)
            inked.push_back(here);
    }
    if (inked.empty())
        return {};
    std::nth_element(inked.begin(), inked.begin() + long(inked.size() / 2), inked.end());
    return {double(inked.size()) / length, double(inked[inked.size() / 2])};
}

// The longest run of ink down each column (upright) or along each row.
std::vector<int> LongestRuns(const cv::Mat& mask, bool upright)
{
    const int lines = upright ? mask.cols : mask.rows, length = upright ? mask.rows : mask.cols;
    std::vector<int> longest(size_t(lines), 0);
    for (int l = 0; l < lines; ++l)
        for (int a = 0, run = 0; a < length; ++a) {
            run = (upright ? mask.at<uint8_t>(a, l) : mask.at<uint8_t>(l, a)) != 0 ? run + 1 : 0;
            longest[size_t(l)] = std::max(longest[size_t(l)], run);
        }
    return longest;
}

// The longest run of ink along any row or any column of a mask.
int LongestStraightRun(const cv::Mat& mask)
{
    const std::vector<int> down = LongestRuns(mask, true), along = LongestRuns(mask, false);
    const auto most = [](const std::vector<int>& runs) {
        return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    };
    return std::max(most(down), most(along));
}

// The square a box's sides make within its piece: between the outermost
// columns and rows that hold a straight run of ink at least least pixels
// long. A tick's strokes slant, so a tick reaching out over the box's top
// or past its side adds no such run.
cv::Rect OutlineIn(const cv::Mat& piece, int least)
{
    const std::vector<int> down = LongestRuns(piece, true), along = LongestRuns(piece, false);
    const auto first = [&](const std::vector<int>& runs) {
        return int(std::find_if(runs.begin(), runs.end(), [&](int r) { return r >= least; }) - runs.begin());
    };
    const auto last = [&](const std::vector<int>& runs) {
        return int(runs.rend() - std::find_if(runs.rbegin(), runs.rend(), [&](int r) { return r >= least; })) - 1;
    };
    const int left = first(down), right = last(down), top = first(along), bottom = last(along);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// How far, in pixels, a box's blurred side may reach past its straight
// square on each side.
constexpr int kBlurBeyondBox = 1;

// How many pixels a photographed side gains in thickness over the side as
// printed: the camera's blur, thresholded, adds about a pixel at each edge.
constexpr double kBlurredSideGrowth = 1.5;

// Whether both upright sides run on below the square's bottom by at least
// reach pixels (most of a band of the side's thickness that long below it
// is the piece's ink): the feet of a character's frame.
bool StandsOnFeet(const cv::Mat& piece, const cv::Rect& square, int thickness, int reach)
{
    const cv::Rect all(0, 0, piece.cols, piece.rows);
    const auto inked = [&](cv::Rect band) {
        const cv::Rect in = band & all;
        return in.area() > 0 && 2 * cv::countNonZero(piece(in)) >= band.area();
    };
    const cv::Rect foot(0, 0, thickness, reach);
    return inked(foot + cv::Point(square.x, square.br().y)) &&
           inked(foot + cv::Point(square.br().x - thickness, square.br().y));
}

// Whether the ink inside a square (thinned) is no more than a tick or a
// cross: at most kMostTickStrokes pieces, at most kMostTickInk of its area,
// no straight run longer than kLongestTickRun of its side, and no ring (回
// is a character's).
bool HoldsATickAtMost(const cv::Mat& within)
{
    cv::Mat strokes;
    if (cv::connectedComponents(within, strokes, 8, CV_32S) - 1 > kMostTickStrokes ||
        cv::countNonZero(within) > kMostTickInk * within.size().area() ||
        LongestStraightRun(within) > kLongestTickRun * std::min(within.cols, within.rows))
        return false;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(within, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    return std::none_of(hierarchy.begin(), hierarchy.end(), [](const cv::Vec4i& h) { return h[3] >= 0; });
}

// A square's four sides: each inked along kClosedSide of its length
// (closed), the upright ones' mean thickness and the thickest side's.
struct Sides {
    bool closed = false;
    double upright = 0.0;
    double thickest = 0.0;
};

// The sides of a square (the piece's ink within it), each looked for in a
// band depth pixels in from it.
Sides SidesOf(const cv::Mat& outline, int depth)
{
    const SideInk left = InkOfSide(outline, true, false, depth), right = InkOfSide(outline, true, true, depth);
    const SideInk top = InkOfSide(outline, false, false, depth), bottom = InkOfSide(outline, false, true, depth);
    Sides sides;
    for (const SideInk& side : {left, right, top, bottom}) {
        if (side.covered < kClosedSide)
            return sides;
        sides.thickest = std::max(sides.thickest, side.thickness);
    }
    sides.closed = true;
    sides.upright = (left.thickness + right.thickness) / 2;
    return sides;
}

// The square's inside: within its sides (the thickest side's thickness and
// a pixel in). Empty when the sides leave none.
cv::Rect InsideOf(const cv::Rect& square, double thickest)
{
    const int inset = int(std::ceil(thickest)) + 1;
    const cv::Rect inside(square.x + inset, square.y + inset, square.width - 2 * inset, square.height - 2 * inset);
    return inside.width > 0 && inside.height > 0 ? inside : cv::Rect();
}

// Ink thinned by a pixel: where a cross's strokes meet, their ink makes a
// run along the row as long as a character's stroke would.
cv::Mat Thinned(const cv::Mat& ink)
{
    cv::Mat thin;
    cv::erode(ink, thin, cv::Mat::ones(2, 2, CV_8U));
    return thin;
}

// piece: the piece's own ink in its box; ink: all the page's ink in it.
bool IsCheckBox(const cv::Mat& piece, const cv::Mat& ink, double height)
{
    const cv::Rect square = OutlineIn(piece, int(std::ceil(kClosedSide * kLeastBoxSide * height)));
    const int w = square.width, h = square.height;
    const int longer = std::max(w, h), shorter = std::min(w, h);
    if (square.empty() || shorter < kLeastBoxSide * height || longer > kLargestBoxSide * height ||
        longer > kBoxElongation * shorter)
        return false;
    // Beyond its square the piece holds no more than a tick's end.
    if (piece.cols - w > kTickReach * w || piece.rows - h > kTickReach * h)
        return false;
    // The band in from each side holds the side's stroke however it is
    // drawn, and no more than a box's thickest side.
    const double thickestSide = kThickestBoxSide * shorter;
    int depth = std::max(2, int(std::ceil(thickestSide)) + 1);
    const cv::Mat outline = piece(square);
    Sides sides = SidesOf(outline, depth);
    if (!sides.closed)
        return false;
    // Blur thickens a photographed box's sides: an empty square may have
    // that much more, looked for in a band as much deeper. A square holding
    // strokes may not, for only its thin sides tell a ticked box from a
    // character of a frame whose strokes inside slant like a tick's (因 in
    // a brush face).
    if (sides.upright > thickestSide) {
        depth = std::max(2, int(std::ceil(thickestSide + kBlurredSideGrowth)) + 1);
        sides = SidesOf(outline, depth);
        const cv::Rect inside = InsideOf(square, sides.thickest);
        if (!sides.closed || sides.upright > thickestSide + kBlurredSideGrowth || inside.empty() ||
            cv::countNonZero(Thinned(ink(inside))) > 0)
            return false;
    }
    const double thickest = sides.thickest;
    // A tick's end may reach past the box's top or side; the upright
    // strokes of a character's frame (口 in Song or Hei) stand on feet below
    // its bottom stroke.
    if (StandsOnFeet(piece, square, std::max(1, int(std::lround(thickest))), depth))
        return false;
    // Inside: nothing, or a tick's or a cross's slanting strokes; a
    // character of a frame (国, 回, 因, 田) holds strokes that run along its
    // sides, and those are pieces of their own as often as not.
    const cv::Rect inside = InsideOf(square, thickest);
    if (inside.empty())
        return false;
    // Only a tick reaches past the square by more than a speck of the
    // sides' blur on any side, and it is the piece's own ink inside too; an
    // empty square with more ink beyond it is a character's frame whose
    // strokes run on (口 in a light sans face, its upright strokes below its
    // bottom one).
    const int beyond = std::max({square.x, square.y, piece.cols - square.br().x, piece.rows - square.br().y});
    if (beyond > kBlurBeyondBox && cv::countNonZero(piece(inside)) == 0)
        return false;
    return HoldsATickAtMost(Thinned(ink(inside)));
}

} // namespace

std::vector<cv::Rect> FindCheckBoxes(const cv::Mat& textMask, int textHeight)
{
    std::vector<cv::Rect> boxes;
    if (textMask.empty())
        return boxes;
    const double height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    const cv::Mat ink = textMask == 0;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    for (int k = 1; k < n; ++k) {
        const cv::Rect box = ComponentBox(stats, k);
        if (std::min(box.width, box.height) < kLeastBoxSide * height)
            continue;
        if (IsCheckBox(labels(box) == k, ink(box), height))
            boxes.push_back(box);
    }
    return boxes;
}

void RemoveCheckBoxes(cv::Mat& mask, const std::vector<cv::Rect>& boxes, int textHeight)
{
    if (mask.empty() || boxes.empty())
        return;
    const double height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    const int grow = std::max(1, int(std::lround(kBoxGrowth * height)));
    const cv::Rect page(0, 0, mask.cols, mask.rows);
    for (const cv::Rect& box : boxes) {
        const cv::Rect grown = box - cv::Point(grow, grow) + cv::Size(2 * grow, 2 * grow);
        const cv::Rect within = grown & page;
        if (within.empty())
            continue;
        // A neighbour's stroke reaching into the grown box is cut at its
        // edge: it stays whole.
        cv::Mat area = mask(within);
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(area == 0, labels, stats, centroids, 8, CV_32S);
        for (int k = 1; k < n; ++k) {
            const cv::Rect piece = ComponentBox(stats, k) + within.tl();
            const bool cut = (piece.x == grown.x && grown.x >= 0) || (piece.y == grown.y && grown.y >= 0) ||
                             (piece.br().x == grown.br().x && grown.br().x <= page.width) ||
                             (piece.br().y == grown.br().y && grown.br().y <= page.height);
            if (!cut)
                area.setTo(255, labels == k);
        }
    }
}
