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
// piece's, and how many are.
SideInk InkOfSide(const cv::Mat& piece, bool upright, bool far, int depth)
{
    const int length = upright ? piece.rows : piece.cols, across = upright ? piece.cols : piece.rows;
    std::vector<int> inked;
    for (int a = 0; a < length; ++a) {
        int here = 0;
        for (int d = 0; d < depth && d < across; ++d) {
            const int b = far ? across - 1 - d : d;
            here += upright ? piece.at<uint8_t>(a, b) != 0 : piece.at<uint8_t>(b, a) != 0;
        }
        if (here > 0)
            inked.push_back(here);
    }
    if (inked.empty())
        return {};
    std::nth_element(inked.begin(), inked.begin() + long(inked.size() / 2), inked.end());
    return {double(inked.size()) / length, double(inked[inked.size() / 2])};
}

// The longest run of ink along any row or any column of a mask.
int LongestStraightRun(const cv::Mat& mask)
{
    int longest = 0;
    std::vector<int> down(size_t(mask.cols), 0);
    for (int y = 0; y < mask.rows; ++y) {
        int along = 0;
        for (int x = 0; x < mask.cols; ++x) {
            const bool ink = mask.at<uint8_t>(y, x) != 0;
            along = ink ? along + 1 : 0;
            down[size_t(x)] = ink ? down[size_t(x)] + 1 : 0;
            longest = std::max({longest, along, down[size_t(x)]});
        }
    }
    return longest;
}

// piece: the piece's own ink in its box; ink: all the page's ink in it.
bool IsCheckBox(const cv::Mat& piece, const cv::Mat& ink, double height)
{
    const int w = piece.cols, h = piece.rows;
    const int longer = std::max(w, h), shorter = std::min(w, h);
    if (shorter < kLeastBoxSide * height || longer > kLargestBoxSide * height || longer > kBoxElongation * shorter)
        return false;
    // The band in from each side holds the side's stroke however it is
    // drawn, and no more than a box's thickest side.
    const int depth = std::max(2, int(std::ceil(kThickestBoxSide * shorter)) + 1);
    const SideInk left = InkOfSide(piece, true, false, depth), right = InkOfSide(piece, true, true, depth);
    const SideInk top = InkOfSide(piece, false, false, depth), bottom = InkOfSide(piece, false, true, depth);
    for (const SideInk& side : {left, right, top, bottom})
        if (side.covered < kClosedSide)
            return false;
    if ((left.thickness + right.thickness) / 2 > kThickestBoxSide * shorter)
        return false;
    // Inside: nothing, or a tick's slanting strokes; a character of a frame
    // (国, 回, 因, 田) holds strokes that run along its sides, and those
    // are pieces of their own as often as not.
    const cv::Rect inside(depth, depth, w - 2 * depth, h - 2 * depth);
    if (inside.width <= 0 || inside.height <= 0)
        return false;
    const cv::Mat within = ink(inside).clone();
    if (cv::countNonZero(within) > kMostTickInk * inside.area() ||
        LongestStraightRun(within) > kLongestTickRun * std::min(inside.width, inside.height))
        return false;
    // A ring inside (回) is a character's.
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(within, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    return std::none_of(hierarchy.begin(), hierarchy.end(), [](const cv::Vec4i& h) { return h[3] >= 0; });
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
    for (const cv::Rect& box : boxes)
        mask((box - cv::Point(grow, grow) + cv::Size(2 * grow, 2 * grow)) & cv::Rect(0, 0, mask.cols, mask.rows))
            .setTo(255);
}
