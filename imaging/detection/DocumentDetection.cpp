#include "imaging/detection/DocumentDetection.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"
#include "imaging/detection/EdgeStrength.h"
#include "imaging/detection/OpenCvAdapters.h"
#include "imaging/detection/SeparableMedian.h"

namespace {

using Contour = std::vector<cv::Point>;
using Contours = std::vector<Contour>;

constexpr double kAreaRatioFloor = 0.0005;
constexpr float kBandFactor = 0.2f;            // polarity band on each side
constexpr double kFirstPassAspect = 0.05;
constexpr double kFirstPassSolidity = 0.8;
constexpr double kFallbackAspect = 0.125;
constexpr double kMergeOverlap = 0.5;
constexpr int kAngleTolerance = 10;            // degrees, modulo 90
constexpr double kSideRatioLow = 0.8;
constexpr double kSideRatioHigh = 1.2;
constexpr double kRefineOutside = 0.5;         // of the shorter side
constexpr float kRampReach = 4.0f;             // working pixels on each side of an edge pixel
constexpr float kMaxEdgeWidth = 4.0f;          // working pixels over which a page's edge may climb
constexpr float kShortestSide = 8.0f;          // working pixels: a hull edge at the frame shorter than this is no side
constexpr double kSideAgreement = 3.0;         // degrees (modulo 90) within which hull edges are one side's
constexpr double kSideSupport = 0.5;           // of the best-supported direction's length that a direction needs
constexpr double kStepContrast = 0.15;         // of the lighter side's level by which a step's darker side is darker
constexpr int kLineGap = 2;                    // working pixels: breaks up to twice this in a line are bridged
constexpr int kSideReach = 8;                  // working pixels looked along the gradient for the part beside a line
constexpr int kSideVotes = 5;                  // line pixels below which a part is not judged by that line
constexpr double kLighterShare = 0.8;          // of a line's pixels beside a part that must have the part lighter
constexpr int kMaxLines = 16;                  // lines across the picture beyond which it is a pattern, not a page

// The reduced frame as one grey channel, and the weight that puts its edge
// strength on the scale of the per-channel sum the threshold was tuned on: a
// light page on a darker desk changes its three colour channels together, so
// the sum over them is about three times the change of their grey mean.
float ChannelWeight(const cv::Mat& image)
{
    return image.channels() == 1 ? 1.0f : 3.0f;
}

// |d/dx| + |d/dy| of the median-filtered grey copy, times the channel weight,
// and the two derivatives themselves (16-bit where they cannot overflow).
cv::Mat GradientStrength(const cv::Mat& filtered, int sobelAperture, float weight, cv::Mat& gx, cv::Mat& gy)
{
    const int depth = sobelAperture <= 5 ? CV_16S : CV_32F;
    cv::Sobel(filtered, gx, depth, 1, 0, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(filtered, gy, depth, 0, 1, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    if (depth == CV_32F) {
        cv::Mat strength = cv::abs(gx) + cv::abs(gy);
        return strength * weight;
    }
    cv::Mat strength(filtered.size(), CV_32F);
    for (int y = 0; y < filtered.rows; ++y) {
        const short* px = gx.ptr<short>(y);
        const short* py = gy.ptr<short>(y);
        float* out = strength.ptr<float>(y);
        for (int x = 0; x < filtered.cols; ++x)
            out[x] = weight * static_cast<float>(std::abs(px[x]) + std::abs(py[x]));
    }
    return strength;
}

inline float At(const cv::Mat& m, int y, int x)
{
    return m.depth() == CV_16S ? static_cast<float>(m.ptr<short>(y)[x]) : m.ptr<float>(y)[x];
}

// Labels the regions of the 8-bit mask (0 or 255) that reach the frame's
// outermost pixels, 8-connected: labels 1, 2, ... in `labels` (a copy of the
// mask; pixels of other regions stay 255, the rest 0), and per label from 1 a
// bit for each frame side the region touches (1 left, 2 top, 4 right, 8
// bottom). Only regions that meet the frame are visited, so the cost follows
// their size, not the picture's; past 254 regions the rest stay unlabelled.
std::vector<int> LabelRegionsAtFrame(const cv::Mat& mask, cv::Mat& labels)
{
    const int rows = mask.rows, cols = mask.cols;
    labels = mask.clone();
    std::vector<int> sides;
    auto visit = [&](int x, int y) {
        if (labels.at<uchar>(y, x) != 255 || sides.size() >= 254)
            return;
        const int label = static_cast<int>(sides.size()) + 1;
        cv::Rect box;
        cv::floodFill(labels, cv::Point(x, y), cv::Scalar(label), &box, cv::Scalar(), cv::Scalar(), 8);
        sides.push_back((box.x == 0 ? 1 : 0) | (box.y == 0 ? 2 : 0) | (box.x + box.width == cols ? 4 : 0) |
                        (box.y + box.height == rows ? 8 : 0));
    };
    for (int x = 0; x < cols; ++x) {
        visit(x, 0);
        visit(x, rows - 1);
    }
    for (int y = 0; y < rows; ++y) {
        visit(0, y);
        visit(cols - 1, y);
    }
    return sides;
}

// The frame-side count of a region's bits.
int SideCount(int bits)
{
    return (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1) + ((bits >> 3) & 1);
}

// The edge regions that run out of the picture across exactly one side of the
// frame: 255 on their pixels, 0 elsewhere. Such a region is the outline of
// an object that goes on beyond that side (a page pushed against the frame's
// edge or larger than the view), not a line across the view.
cv::Mat RegionsCutByOneSide(const cv::Mat& mask)
{
    cv::Mat labels;
    const std::vector<int> sides = LabelRegionsAtFrame(mask, labels);
    cv::Mat cut = cv::Mat::zeros(mask.size(), CV_8U);
    if (sides.empty())
        return cut;
    uchar keep[256] = {};
    for (size_t i = 0; i < sides.size(); ++i)
        keep[i + 1] = SideCount(sides[i]) == 1 ? 255 : 0;
    cv::Mat lut(1, 256, CV_8U, keep);
    cv::LUT(labels, lut, cut);
    return cut;
}

// Near each side of the frame keeps only the edges whose brighter side faces
// the frame's centre: light paper on a darker stand. The brighter side is
// judged on the unfiltered grey copy. Regions that run out of the picture
// across one side are left whole: there the paper is what lies beyond.
void KeepInwardEdges(cv::Mat& mask, const cv::Mat& grey, int sobelAperture)
{
    const int depth = sobelAperture <= 5 ? CV_16S : CV_32F;
    cv::Mat dx, dy;
    cv::Sobel(grey, dx, depth, 1, 0, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(grey, dy, depth, 0, 1, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    const cv::Mat cut = RegionsCutByOneSide(mask);
    const double low = kBandFactor;
    const double high = 1.0 - low;
    const int xlo = static_cast<int>(mask.cols * low);
    const int xhi = static_cast<int>(mask.cols * high);
    const int ylo = static_cast<int>(mask.rows * low);
    const int yhi = static_cast<int>(mask.rows * high);
    for (int y = 0; y < mask.rows; ++y) {
        uchar* m = mask.ptr<uchar>(y);
        const uchar* c = cut.ptr<uchar>(y);
        const bool topBand = y < ylo;
        const bool bottomBand = y > yhi;
        for (int x = 0; x < mask.cols; ++x) {
            if (m[x] == 0 || c[x] != 0 || (!topBand && !bottomBand && x >= xlo && x <= xhi))
                continue;
            const float gx = At(dx, y, x), gy = At(dy, y, x);
            const float ax = std::fabs(gx);
            const float ay = std::fabs(gy);
            if ((x < xlo && ay < ax && gx < 0) || (x > xhi && ay < ax && gx > 0) ||
                (topBand && ay > ax && gy < 0) || (bottomBand && ay > ax && gy > 0))
                m[x] = 0;
        }
    }
}

// What the derivative kernel of the aperture gives on a ramp rising by one
// level per pixel (2 for aperture 1, 8 for 3).
float RampGain(int sobelAperture)
{
    cv::Mat derivative, smoothing;
    cv::getDerivKernels(derivative, smoothing, 1, 0, sobelAperture, false, CV_32F);
    const int centre = derivative.rows / 2;
    float gain = 0.0f;
    for (int i = 0; i < derivative.rows; ++i)
        gain += derivative.at<float>(i) * static_cast<float>(i - centre);
    return gain * static_cast<float>(cv::sum(smoothing)[0]);
}

// Drops the edge pixels that lie on a gentle ramp rather than a step: the
// penumbra of a soft shadow falling across the desk and the page. Across a
// page's edge the filtered grey rises within a working pixel or two; across a
// penumbra it rises evenly over many. The rise over kRampReach pixels on each
// side along the gradient, divided by the steepest slope within two pixels
// along it (so that the flanks of a step's edge band count as the step), is the
// width over which the edge climbs: about two pixels on a step, the
// penumbra's width (up to twice the reach) on a ramp. Wider than kMaxEdgeWidth
// is no page edge.
void DropRampEdges(cv::Mat& mask, const cv::Mat& filtered, const cv::Mat& gx, const cv::Mat& gy, int sobelAperture)
{
    const float gain = RampGain(sobelAperture);
    const int rows = filtered.rows, cols = filtered.cols;
    auto slope = [&](int x, int y) {
        x = std::clamp(x, 0, cols - 1);
        y = std::clamp(y, 0, rows - 1);
        const float dx = At(gx, y, x), dy = At(gy, y, x);
        return std::sqrt(dx * dx + dy * dy);
    };
    for (int y = 0; y < rows; ++y) {
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            if (m[x] == 0)
                continue;
            const float dx = At(gx, y, x), dy = At(gy, y, x);
            const float length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0))
                continue;
            const float nx = dx / length, ny = dy / length;
            float steepest = length;
            for (int k = -2; k <= 2; ++k)
                if (k != 0)
                    steepest = std::max(steepest, slope(cvRound(x + k * nx), cvRound(y + k * ny)));
            const float ux = nx * kRampReach, uy = ny * kRampReach;
            const int x1 = std::clamp(cvRound(x + ux), 0, cols - 1), y1 = std::clamp(cvRound(y + uy), 0, rows - 1);
            const int x0 = std::clamp(cvRound(x - ux), 0, cols - 1), y0 = std::clamp(cvRound(y - uy), 0, rows - 1);
            const float rise = static_cast<float>(filtered.ptr<uchar>(y1)[x1]) - filtered.ptr<uchar>(y0)[x0];
            if (rise > kMaxEdgeWidth * steepest / gain)
                m[x] = 0;
        }
    }
}

bool AspectAtLeast(const cv::RotatedRect& r, double floor)
{
    return r.size.width / r.size.height >= floor && r.size.height / r.size.width >= floor;
}

// Solid, not too thin, big enough: the pieces that look like a whole page.
Contours FirstPass(const Contours& contours, double minArea)
{
    Contours kept;
    for (const Contour& contour : contours) {
        const cv::RotatedRect r = MinAreaRect(contour);
        const float area = r.size.width * r.size.height;
        if (!(area >= minArea) || r.size.width <= 0 || r.size.height <= 0)
            continue;
        if (!AspectAtLeast(r, kFirstPassAspect))
            continue;
        Contour hull;
        cv::convexHull(contour, hull);
        if (cv::contourArea(hull) / area >= kFirstPassSolidity)
            kept.push_back(contour);
    }
    return kept;
}

// No solid piece: keep plausible regions and close the ones that run out of
// the picture at a corner through that corner.
Contours Fallback(const cv::Mat& mask, float minAreaRatio)
{
    const int rows = mask.rows;
    const int cols = mask.cols;
    const double minArea = rows * static_cast<double>(minAreaRatio) * cols;
    const long long bigCorner = (static_cast<long long>(rows) * cols) / 3;

    Contours contours;
    FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    Contours keep, fill, erase;
    for (const Contour& contour : contours) {
        const cv::RotatedRect r = MinAreaRect(contour);
        const cv::Rect b = cv::boundingRect(contour);
        if (r.size.width == 0 || r.size.height == 0)
            continue;
        const bool top = b.y <= 1;
        const bool bottom = b.y + b.height >= rows - 1;
        const bool left = b.x <= 1;
        const bool right = b.x + b.width >= cols - 1;
        const bool aspect = AspectAtLeast(r, kFallbackAspect);
        const bool corner = (left && top && !right && !bottom) || (left && bottom && !right && !top) ||
                            (top && right && !left && !bottom) || (right && bottom && !left && !top);
        if (corner) {
            if (!aspect) {
                erase.push_back(contour);
                continue;
            }
            if (static_cast<long long>(b.width) * b.height > bigCorner) {
                fill.push_back(contour);
                continue;
            }
        }
        if (aspect && r.size.width * r.size.height > minArea)
            keep.push_back(contour);
    }

    cv::Mat regions = cv::Mat::zeros(mask.size(), CV_8U);
    cv::drawContours(regions, keep, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    for (const Contour& contour : fill)
        FillCornerRegion(regions, contour, CornerFill::Fill);
    for (const Contour& contour : erase)
        FillCornerRegion(regions, contour, CornerFill::Erase);
    Contours result;
    FindContours(regions, result, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return result;
}

// Unites contours whose bounding boxes overlap by half of either box.
void MergeOverlapping(Contours& contours)
{
    for (bool merged = true; merged;) {
        merged = false;
        std::vector<cv::Rect> boxes;
        boxes.reserve(contours.size());
        for (const Contour& contour : contours)
            boxes.push_back(cv::boundingRect(contour));
        for (size_t i = 0; i < contours.size() && !merged; ++i) {
            for (size_t j = i + 1; j < contours.size(); ++j) {
                const cv::Rect& bi = boxes[i];
                const cv::Rect& bj = boxes[j];
                const int left = std::max(bi.x, bj.x);
                const int right = std::min(bi.x + bi.width, bj.x + bj.width);
                const int top = std::max(bi.y, bj.y);
                const int bottom = std::min(bi.y + bi.height, bj.y + bj.height);
                if (left > right || top > bottom)
                    continue;
                const double overlap = static_cast<double>(right - left) * (bottom - top);
                if (overlap / bi.area() >= kMergeOverlap || overlap / bj.area() >= kMergeOverlap) {
                    contours[i].insert(contours[i].end(), contours[j].begin(), contours[j].end());
                    contours.erase(contours.begin() + static_cast<long>(j));
                    merged = true;  // start the scan again from the first pair
                    break;
                }
            }
        }
    }
}

// Index of the first point with the strictly best value among those that
// qualify; 0 when none does.
template <class Qualifies, class Value>
size_t ExtremePoint(const Contour& contour, Qualifies qualifies, Value value, bool largest, int start)
{
    size_t best = 0;
    int bestValue = start;
    for (size_t i = 0; i < contour.size(); ++i) {
        if (!qualifies(contour[i]))
            continue;
        const int v = value(contour[i]);
        if (largest ? v > bestValue : v < bestValue) {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

// FindContours traces regions that run out of the picture along column 1,
// row 1, column cols - 2 and row rows - 2: there the contour meets the frame.
bool OnFrameRing(const cv::Point2f& p, cv::Size working)
{
    return p.x <= 1 || p.y <= 1 || p.x >= working.width - 2 || p.y >= working.height - 2;
}

// A point on that ring moved out to the frame's outer pixel edge, half a
// pixel beyond the outermost pixel centres, where the picture ends.
cv::Point2f MovedOutToFrame(cv::Point2f p, cv::Size working)
{
    if (p.x <= 1)
        p.x = -0.5f;
    else if (p.x >= working.width - 2)
        p.x = working.width - 0.5f;
    if (p.y <= 1)
        p.y = -0.5f;
    else if (p.y >= working.height - 2)
        p.y = working.height - 0.5f;
    return p;
}

bool AlongOneFrameSide(const cv::Point2f& a, const cv::Point2f& b, cv::Size working)
{
    const int right = working.width - 2, bottom = working.height - 2;
    return (a.x <= 1 && b.x <= 1) || (a.y <= 1 && b.y <= 1) || (a.x >= right && b.x >= right) ||
           (a.y >= bottom && b.y >= bottom);
}

// The orientation (unit vector along the box's width) of an object that runs
// out of the picture, from the hull's edges that do not run along the frame:
// an edge along the frame is where the picture ends, not the object, and must
// not turn the box (a page cut by the top of the frame would otherwise come
// out upright, taking in desk on both sides). Of those edges, the direction
// that most of their length agrees with (within kSideAgreement, modulo 90
// degrees) wins: a page's sides are square to each other, while a short edge
// across a rounded corner, or where a cut object takes in a frame corner, has
// a direction of its own. Among directions with equal support the smallest
// box around the hull wins. False when every edge runs along the frame.
bool OwnEdgeOrientation(const std::vector<cv::Point2f>& hull, cv::Size working, cv::Point2f& best)
{
    struct Side {
        cv::Point2f u;
        float length;
    };
    std::vector<Side> sides;
    for (size_t i = 0; i < hull.size(); ++i) {
        const cv::Point2f& a = hull[i];
        const cv::Point2f& b = hull[(i + 1) % hull.size()];
        if (AlongOneFrameSide(a, b, working))
            continue;
        const cv::Point2f d = b - a;
        const float length = std::sqrt(d.dot(d));
        if (!(length > 0))
            continue;
        // Where an outline meets the frame it turns along the frame's ring:
        // a short edge there is that turn, not a side of the object.
        if (length < kShortestSide && (OnFrameRing(a, working) || OnFrameRing(b, working)))
            continue;
        sides.push_back({d / length, length});
    }
    // Degrees between two directions modulo 90.
    auto apart = [](const cv::Point2f& a, const cv::Point2f& b) {
        const double degrees = std::atan2(std::fabs(a.x * b.y - a.y * b.x), std::fabs(a.dot(b))) * 180.0 / CV_PI;
        return std::min(degrees, 90.0 - degrees);
    };
    std::vector<double> support(sides.size(), 0.0);
    double most = 0;
    for (size_t i = 0; i < sides.size(); ++i) {
        for (const Side& other : sides)
            support[i] += apart(sides[i].u, other.u) <= kSideAgreement ? other.length : 0.0f;
        most = std::max(most, support[i]);
    }
    double bestArea = -1;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (support[i] < kSideSupport * most)
            continue;
        const cv::Point2f u = sides[i].u, v(-u.y, u.x);
        float u0 = FLT_MAX, u1 = -FLT_MAX, v0 = FLT_MAX, v1 = -FLT_MAX;
        for (const cv::Point2f& p : hull) {
            u0 = std::min(u0, p.dot(u));
            u1 = std::max(u1, p.dot(u));
            v0 = std::min(v0, p.dot(v));
            v1 = std::max(v1, p.dot(v));
        }
        const double area = static_cast<double>(u1 - u0) * (v1 - v0);
        if (bestArea < 0 || area < bestArea) {
            bestArea = area;
            best = u;
        }
    }
    return bestArea >= 0;
}

// Extents of the hull along u and along v = u turned by 90 degrees.
struct Extents {
    float low[2] = {FLT_MAX, FLT_MAX};
    float high[2] = {-FLT_MAX, -FLT_MAX};
};

Extents Project(const std::vector<cv::Point2f>& points, const cv::Point2f (&axes)[2])
{
    Extents e;
    for (const cv::Point2f& p : points) {
        for (int k = 0; k < 2; ++k) {
            e.low[k] = std::min(e.low[k], p.dot(axes[k]));
            e.high[k] = std::max(e.high[k], p.dot(axes[k]));
        }
    }
    return e;
}

// The rectangle (working coordinates) of an object that runs out of the
// picture. Its own sides are found as for any object: the box of its edge
// band, the derivative aperture taken off. A side of that box that rests on
// the frame alone (every hull point within a pixel of it lies where the
// contour meets the frame) is not the object's: the object goes on beyond the
// picture there. That side is moved out to the frame's outer pixel edge, as far
// as the object's other sides reach inside the picture. With `upright` the box
// is the upright one; without `extend` the cut sides stay where the edge band
// ends.
cv::RotatedRect CutObjectRect(const std::vector<cv::Point2f>& hull, cv::Size working, int sobelAperture,
                              bool upright, bool extend)
{
    cv::Point2f u(1, 0);
    if (!upright && !OwnEdgeOrientation(hull, working, u)) {
        const cv::RotatedRect r = MinAreaRect(hull);
        const double a = r.angle * CV_PI / 180.0;
        u = cv::Point2f(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    }
    const cv::Point2f axes[2] = {u, cv::Point2f(-u.y, u.x)};
    Extents e = Project(hull, axes);
    bool cutLow[2] = {true, true}, cutHigh[2] = {true, true};
    for (const cv::Point2f& p : hull) {
        if (OnFrameRing(p, working))
            continue;
        for (int k = 0; k < 2; ++k) {
            const float d = p.dot(axes[k]);
            cutLow[k] = cutLow[k] && d > e.low[k] + 1.0f;
            cutHigh[k] = cutHigh[k] && d < e.high[k] - 1.0f;
        }
    }
    const float half = 0.5f * static_cast<float>(sobelAperture);
    for (int k = 0; k < 2; ++k) {
        e.low[k] += half;
        e.high[k] -= half;
    }
    if (extend && (cutLow[0] || cutHigh[0] || cutLow[1] || cutHigh[1])) {
        // Push the cut sides far out, clip the box to the frame and take the
        // extent of what is left.
        const float far = static_cast<float>(working.width + working.height);
        Extents pushed = e;
        for (int k = 0; k < 2; ++k) {
            pushed.low[k] -= cutLow[k] ? far : 0.0f;
            pushed.high[k] += cutHigh[k] ? far : 0.0f;
        }
        std::vector<cv::Point2f> box;
        for (const auto& [i, j] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
            const float a = i ? pushed.high[0] : pushed.low[0];
            const float b = j ? pushed.high[1] : pushed.low[1];
            box.push_back(axes[0] * a + axes[1] * b);
        }
        if (cv::contourArea(box, true) < 0)
            std::reverse(box.begin(), box.end());
        const float right = working.width - 0.5f, bottom = working.height - 0.5f;
        const std::vector<cv::Point2f> frame{{-0.5f, -0.5f}, {right, -0.5f}, {right, bottom}, {-0.5f, bottom}};
        std::vector<cv::Point2f> visible;
        cv::intersectConvexConvex(box, frame, visible, true);
        // No farther than the contour itself reaches once its points on the
        // frame are moved out to the frame's edge: a side misjudged as cut
        // (one that shows only for a pixel or two) then costs little.
        std::vector<cv::Point2f> reached;
        for (const cv::Point2f& p : hull)
            reached.push_back(OnFrameRing(p, working) ? MovedOutToFrame(p, working) : p);
        const Extents r = Project(reached, axes);
        if (!visible.empty()) {
            const Extents v = Project(visible, axes);
            for (int k = 0; k < 2; ++k) {
                e.low[k] = cutLow[k] ? std::max(v.low[k], r.low[k]) : e.low[k];
                e.high[k] = cutHigh[k] ? std::min(v.high[k], r.high[k]) : e.high[k];
            }
        }
    }
    const cv::Point2f centre = axes[0] * (0.5f * (e.low[0] + e.high[0])) + axes[1] * (0.5f * (e.low[1] + e.high[1]));
    const float angle = static_cast<float>(std::atan2(u.y, u.x) * 180.0 / CV_PI);
    return NormalizeRectAngle(cv::RotatedRect(centre, cv::Size2f(e.high[0] - e.low[0], e.high[1] - e.low[1]), angle));
}

// The part of a rectangle inside the working frame, as a convex polygon.
std::vector<cv::Point2f> InsideFrame(const cv::RotatedRect& rect, cv::Size working)
{
    std::vector<cv::Point2f> box(4);
    rect.points(box.data());
    if (cv::contourArea(box, true) < 0)
        std::reverse(box.begin(), box.end());
    const float right = working.width - 0.5f, bottom = working.height - 0.5f;
    const std::vector<cv::Point2f> frame{{-0.5f, -0.5f}, {right, -0.5f}, {right, bottom}, {-0.5f, bottom}};
    std::vector<cv::Point2f> inside;
    cv::intersectConvexConvex(box, frame, inside, true);
    return inside;
}

// RefineDocumentRect's test on the part of an object's box that the picture
// shows: true when a corner of it lies outside the bounding box of the
// object's points by more than half the box's shorter side. (Beyond the frame
// the box of a cut object rightly reaches past its points.)
bool SticksOut(const std::vector<cv::Point2f>& corners, const cv::Rect& bounds, const cv::RotatedRect& rect)
{
    const std::vector<cv::Point2f> box{{float(bounds.x), float(bounds.y)},
                                       {float(bounds.x + bounds.width), float(bounds.y)},
                                       {float(bounds.x + bounds.width), float(bounds.y + bounds.height)},
                                       {float(bounds.x), float(bounds.y + bounds.height)}};
    const float shorter = std::min(rect.size.width, rect.size.height);
    for (const cv::Point2f& corner : corners) {
        // The frame's edge lies a pixel and a half beyond the ring the
        // bounds stop at.
        const double d = cv::pointPolygonTest(box, corner, true) + 1.5;
        if (d < 0 && (shorter <= 0 || -d / shorter > kRefineOutside))
            return true;
    }
    return false;
}

// A page that runs past two or more sides of the frame (larger than the view,
// or pushed across it) leaves no closed outline and nothing solid: only edge
// lines that cross the picture from one side of the frame to another. Those
// lines part the picture; a part that lies on the lighter side of every line
// along it is paper (light paper on a darker desk). Such a part is filled
// into the mask up to its lines, so that it comes out as one solid object
// running out of the picture.
//
// The lines are found in the mask widened by kLineGap, so that a small break
// in a page's edge does not join the page to the desk; a part that a longer
// break joins to the desk lies on both sides of a line and is not filled.
// Which side is lighter is read from the gradient at each line pixel. Nothing
// is filled when one of the `solid` pieces is a whole object (it does not
// reach the frame) lying outside the paper parts: then that object is the
// document and the line across the picture the edge of a mat or the desk.
// True when something was filled.
bool FillCutPages(cv::Mat& mask, const cv::Mat& filtered, const cv::Mat& gx, const cv::Mat& gy, const Contours& solid,
                  double minArea)
{
    const int rows = mask.rows, cols = mask.cols;
    const int reach = kLineGap + 1;  // a region this close to the frame's edge reaches it once widened
    if (cols > 2 * reach && rows > 2 * reach &&
        cv::countNonZero(mask) == cv::countNonZero(mask(cv::Rect(reach, reach, cols - 2 * reach, rows - 2 * reach))))
        return false;

    cv::Mat wide;
    cv::dilate(mask, wide, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kLineGap + 1, 2 * kLineGap + 1)));
    cv::Mat regions;
    const std::vector<int> sides = LabelRegionsAtFrame(wide, regions);
    // Per label: its number as a line across the picture, or -1.
    std::vector<int> line(256, -1);
    int lines = 0;
    for (size_t i = 0; i < sides.size(); ++i)
        if (SideCount(sides[i]) >= 2)
            line[i + 1] = lines++;
    if (lines == 0 || lines > kMaxLines)
        return false;

    // The parts, 4-connected so that an 8-connected line keeps them apart.
    uchar openLut[256];
    for (int i = 0; i < 256; ++i)
        openLut[i] = line[static_cast<size_t>(i)] < 0 ? 255 : 0;
    cv::Mat open;
    cv::LUT(regions, cv::Mat(1, 256, CV_8U, openLut), open);
    cv::Mat parts;
    const int partCount = cv::connectedComponents(open, parts, 4, CV_32S);

    // Per line and part: the line's step pixels that have the part on their
    // lighter side, and on their darker side. A step is an edge pixel whose
    // two sides differ by kStepContrast of the lighter one (a ratio, which a
    // shadow does not change); the dark strokes of print that touch a line
    // have paper on both sides and say nothing. A step with the same part on
    // both sides means that part runs round a break in the line: it counts
    // as that part's darker side.
    std::vector<std::array<int, 2>> beside(static_cast<size_t>(lines) * partCount, {0, 0});
    for (int y = 0; y < rows; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        const uchar* r = regions.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const int l = m[x] != 0 ? line[r[x]] : -1;
            if (l < 0)
                continue;
            const float dx = At(gx, y, x), dy = At(gy, y, x);
            const float length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0))
                continue;
            int part[2] = {0, 0};
            float level[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                const float sign = side == 0 ? 1.0f : -1.0f;  // the gradient points to the lighter side
                for (int t = 1; t <= kSideReach; ++t) {
                    const int qx = cvRound(x + sign * t * dx / length), qy = cvRound(y + sign * t * dy / length);
                    if (qx < 0 || qy < 0 || qx >= cols || qy >= rows)
                        break;
                    part[side] = parts.ptr<int>(qy)[qx];
                    if (part[side] != 0) {
                        level[side] = filtered.ptr<uchar>(qy)[qx];
                        break;
                    }
                }
            }
            if (part[0] == 0 || part[1] == 0 || !(level[0] - level[1] >= kStepContrast * level[0]))
                continue;
            ++beside[static_cast<size_t>(l) * partCount + part[1]][1];
            if (part[0] != part[1])
                ++beside[static_cast<size_t>(l) * partCount + part[0]][0];
        }
    }
    std::vector<int> lighter(static_cast<size_t>(partCount), 0);
    std::vector<char> darker(static_cast<size_t>(partCount), 0);
    for (int l = 0; l < lines; ++l) {
        for (int part = 1; part < partCount; ++part) {
            const std::array<int, 2>& v = beside[static_cast<size_t>(l) * partCount + part];
            const int along = v[0] + v[1];
            if (along < kSideVotes)
                continue;
            if (v[0] >= kLighterShare * along)
                lighter[static_cast<size_t>(part)] += v[0];
            else
                darker[static_cast<size_t>(part)] = 1;
        }
    }
    std::vector<int> area(static_cast<size_t>(partCount), 0);
    for (int y = 0; y < rows; ++y) {
        const int* p = parts.ptr<int>(y);
        for (int x = 0; x < cols; ++x)
            ++area[static_cast<size_t>(p[x])];
    }
    std::vector<uchar> paper(static_cast<size_t>(partCount), 0);
    bool anyPaper = false;
    for (int part = 1; part < partCount; ++part) {
        const size_t i = static_cast<size_t>(part);
        if (!darker[i] && lighter[i] >= kSideVotes && area[i] >= minArea) {
            paper[i] = 255;
            anyPaper = true;
        }
    }
    if (!anyPaper)
        return false;

    const cv::Size working(cols, rows);
    for (const Contour& contour : solid) {
        if (std::any_of(contour.begin(), contour.end(),
                        [&](const cv::Point& p) { return OnFrameRing(cv::Point2f(p), working); }))
            continue;
        const cv::RotatedRect r = MinAreaRect(contour);
        const int x = std::clamp(cvRound(r.center.x), 0, cols - 1), y = std::clamp(cvRound(r.center.y), 0, rows - 1);
        if (paper[static_cast<size_t>(parts.ptr<int>(y)[x])] == 0)
            return false;
    }

    // Each paper part widened by the lines' widening meets its lines.
    cv::Mat filled(mask.size(), CV_8U);
    for (int y = 0; y < rows; ++y) {
        const int* p = parts.ptr<int>(y);
        uchar* f = filled.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x)
            f[x] = paper[static_cast<size_t>(p[x])];
    }
    cv::dilate(filled, filled, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kLineGap + 1, 2 * kLineGap + 1)));
    mask |= filled;
    return true;
}

// One kept contour as a rectangle in frame coordinates.
cv::RotatedRect CandidateRect(const Contour& contour, cv::Size working, int sobelAperture, float s)
{
    std::vector<cv::Point2f> hull;
    cv::convexHull(std::vector<cv::Point2f>(contour.begin(), contour.end()), hull);
    const bool meetsFrame = std::any_of(hull.begin(), hull.end(),
                                        [&](const cv::Point2f& p) { return OnFrameRing(p, working); });
    if (!meetsFrame) {
        const cv::RotatedRect r = RefineDocumentRect(MinAreaRect(contour), cv::boundingRect(contour));
        return cv::RotatedRect(cv::Point2f(FromReduced(r.center.x, s), FromReduced(r.center.y, s)),
                               cv::Size2f((r.size.width - sobelAperture) / s, (r.size.height - sobelAperture) / s),
                               r.angle);
    }
    // A box that sticks far out of its own points is taken upright, as
    // RefineDocumentRect does for any other.
    const cv::RotatedRect whole = CutObjectRect(hull, working, 0, false, false);
    const bool upright = SticksOut(InsideFrame(whole, working), cv::boundingRect(contour), whole);
    const cv::RotatedRect r = CutObjectRect(hull, working, sobelAperture, upright, true);
    return cv::RotatedRect(cv::Point2f(FromReduced(r.center.x, s), FromReduced(r.center.y, s)),
                           cv::Size2f(r.size.width / s, r.size.height / s), r.angle);
}

} // namespace

bool FindDocumentCandidates(std::vector<cv::RotatedRect>& candidates, int medianAperture, int sobelAperture,
                            float scale, float minAreaRatio, cv::Mat image, double thresholdFactor)
{
    candidates.clear();
    if (!HasPixels(image) || image.depth() != CV_8U || image.dims != 2)
        return false;
    const int channels = image.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        return false;
    if (!std::isfinite(scale))
        return false;
    const float s = DetectionWorkingScale(scale);
    cv::Size reduced;
    if (!ReducedSize(image, s, reduced))
        return false;

    std::vector<cv::RotatedRect> found;
    try {
        cv::Mat small;
        cv::resize(image, small, cv::Size(), s, s, cv::INTER_LINEAR);
        const cv::Mat grey = ToGrey(small);
        cv::Mat filtered;
        if (medianAperture <= 31) {
            if (!SeparableMedian(grey, filtered, medianAperture))
                return false;
        } else {
            cv::medianBlur(grey, filtered, medianAperture);
        }
        cv::Mat gx, gy;
        cv::Mat mask = ThresholdEdgeStrength(GradientStrength(filtered, sobelAperture, ChannelWeight(image), gx, gy),
                                             thresholdFactor);
        KeepInwardEdges(mask, grey, sobelAperture);
        DropRampEdges(mask, filtered, gx, gy, sobelAperture);
        cv::dilate(mask, mask, cv::Mat());
        cv::erode(mask, mask, cv::Mat());

        Contours contours;
        FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const double minArea = small.rows * std::max(kAreaRatioFloor, static_cast<double>(minAreaRatio)) * small.cols;
        Contours kept = FirstPass(contours, minArea);
        if (FillCutPages(mask, filtered, gx, gy, kept, minArea)) {
            FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
            kept = FirstPass(contours, minArea);
        }
        if (kept.empty())
            kept = Fallback(mask, minAreaRatio);
        MergeOverlapping(kept);

        for (const Contour& contour : kept)
            found.push_back(CandidateRect(contour, small.size(), sobelAperture, s));
    } catch (const std::exception&) {
        return false;
    }
    candidates.swap(found);
    return !candidates.empty();
}

bool DetectDocuments(std::vector<cv::RotatedRect>& result, int medianAperture, int sobelAperture, float scale,
                     float minAreaRatio, cv::Mat image, double thresholdFactor)
{
    return FindDocumentCandidates(result, medianAperture, sobelAperture, scale, minAreaRatio, image, thresholdFactor);
}

bool SelectDocumentRect(cv::RotatedRect& result, int medianAperture, int sobelAperture, float scale,
                        float minAreaRatio, cv::Mat image, double thresholdFactor)
{
    std::vector<cv::RotatedRect> candidates;
    if (!FindDocumentCandidates(candidates, medianAperture, sobelAperture, scale, minAreaRatio, image,
                                thresholdFactor))
        return false;

    // The base is the first of the largest; a candidate whose reduced side was
    // shorter than the derivative aperture has no real size and cannot be it.
    const cv::RotatedRect* base = nullptr;
    float largest = 0.0f;
    for (const cv::RotatedRect& c : candidates) {
        if (c.size.width > 0 && c.size.height > 0 && c.size.width * c.size.height > largest) {
            largest = c.size.width * c.size.height;
            base = &c;
        }
    }
    if (base == nullptr)
        return false;
    const cv::RotatedRect l = *base;

    try {
        std::vector<cv::Point> points;
        for (const cv::RotatedRect& q : candidates) {
            const int k = static_cast<int>(q.angle - l.angle + 360.0f);
            if (k % 90 > kAngleTolerance && k % 90 < 90 - kAngleTolerance)
                continue;
            const float qLong = std::max(q.size.width, q.size.height);
            if (!(qLong > 0))
                continue;
            const float ratio = std::max(l.size.width, l.size.height) / qLong;
            if (ratio < kSideRatioLow || ratio > kSideRatioHigh)
                continue;
            const float dx = l.center.x - q.center.x;
            const float dy = l.center.y - q.center.y;
            if (std::sqrt(dx * dx + dy * dy) > l.size.width + l.size.height)
                continue;
            const std::vector<cv::Point> corners = RectCorners(q);
            points.insert(points.end(), corners.begin(), corners.end());
        }
        const cv::RotatedRect united = MinAreaRect(points);
        // A side below one pixel is no document (and nothing can be cut to it).
        if (!(united.size.width >= 1 && united.size.height >= 1))
            return false;
        result = united;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DetectDocument(cv::RotatedRect& result, int medianAperture, int sobelAperture, float scale, float minAreaRatio,
                    cv::Mat image, double thresholdFactor)
{
    return SelectDocumentRect(result, medianAperture, sobelAperture, scale, minAreaRatio, image, thresholdFactor);
}

cv::RotatedRect RefineDocumentRect(const cv::RotatedRect& rect, const cv::Rect& bounds)
{
    const std::vector<cv::Point> box{{bounds.x, bounds.y},
                                     {bounds.x + bounds.width, bounds.y},
                                     {bounds.x + bounds.width, bounds.y + bounds.height},
                                     {bounds.x, bounds.y + bounds.height},
                                     {bounds.x, bounds.y}};
    const float shorter = std::min(rect.size.width, rect.size.height);
    bool rejected = false;
    try {
        for (const cv::Point& corner : RectCorners(rect)) {
            const double d = cv::pointPolygonTest(box, cv::Point2f(corner), true);
            if (d < 0 && (shorter <= 0 || -d / shorter > kRefineOutside)) {
                rejected = true;
                break;
            }
        }
    } catch (const std::exception&) {
        rejected = true;
    }
    if (!rejected)
        return rect;
    return cv::RotatedRect(cv::Point2f(bounds.x + 0.5f * bounds.width, bounds.y + 0.5f * bounds.height),
                           cv::Size2f(static_cast<float>(bounds.width), static_cast<float>(bounds.height)), 0.0f);
}

std::vector<cv::Point> RectCorners(const cv::RotatedRect& rect)
{
    const double a = rect.angle * 3.141592653589793 / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double hw = rect.size.width / 2.0;
    const double hh = rect.size.height / 2.0;
    const double offsets[5][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {-hw, -hh}};
    std::vector<cv::Point> corners;
    corners.reserve(5);
    for (const auto& o : offsets) {
        corners.emplace_back(cvRound(rect.center.x + o[0] * c - o[1] * s),
                             cvRound(rect.center.y + o[0] * s + o[1] * c));
    }
    return corners;
}

bool FillCornerRegion(cv::Mat& mask, std::vector<cv::Point> contour, CornerFill mode)
{
    if (contour.empty())
        return false;
    try {
        const cv::Rect b = cv::boundingRect(contour);
        const int cols = mask.cols;
        const int rows = mask.rows;
        auto x = [](const cv::Point& p) { return p.x; };
        auto y = [](const cv::Point& p) { return p.y; };
        bool atCorner = true;
        size_t ia = 0, ic = 0;
        cv::Point corner;
        if (b.x <= 1 && b.y <= 1) {
            ia = ExtremePoint(contour, [](const cv::Point& p) { return p.y <= 2; }, x, true, 0);
            ic = ExtremePoint(contour, [](const cv::Point& p) { return p.x <= 2; }, y, true, 0);
            corner = cv::Point(0, 0);
        } else if (b.x + b.width >= cols - 2 && b.y <= 2) {
            ia = ExtremePoint(contour, [](const cv::Point& p) { return p.y <= 2; }, x, false, cols);
            ic = ExtremePoint(contour, [cols](const cv::Point& p) { return p.x >= cols - 2; }, y, true, 0);
            corner = cv::Point(cols - 1, 0);
        } else if (b.x + b.width >= cols - 2 && b.y + b.height >= rows - 2) {
            ia = ExtremePoint(contour, [rows](const cv::Point& p) { return p.y >= rows - 2; }, x, false, cols);
            ic = ExtremePoint(contour, [cols](const cv::Point& p) { return p.x >= cols - 2; }, y, false, rows);
            corner = cv::Point(cols - 1, rows - 1);
        } else if (b.x <= 1 && b.y + b.height >= rows - 1) {
            ia = ExtremePoint(contour, [rows](const cv::Point& p) { return p.y >= rows - 3; }, x, true, 0);
            ic = ExtremePoint(contour, [](const cv::Point& p) { return p.x == 1; }, y, false, rows);
            corner = cv::Point(0, rows - 1);
        } else {
            atCorner = false;
        }
        if (atCorner) {
            // The run along the object's edge between its two ends on the
            // frame, closed back to its start through the image corner.
            const size_t first = std::min(ia, ic);
            const size_t last = std::max(ia, ic);
            std::vector<cv::Point> run(contour.begin() + static_cast<long>(first),
                                       contour.begin() + static_cast<long>(last) + 1);
            run.push_back(corner);
            run.push_back(run.front());
            contour.swap(run);
        }
        const Contours one{contour};
        if (mode == CornerFill::Fill) {
            cv::drawContours(mask, one, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        } else {
            cv::drawContours(mask, one, 0, cv::Scalar(0), 3, cv::LINE_8);
            cv::drawContours(mask, one, 0, cv::Scalar(0), cv::FILLED, cv::LINE_8);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
