#include "imaging/detection/DocumentDetection.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"
#include "imaging/detection/EdgeStrength.h"
#include "imaging/detection/OpenCvAdapters.h"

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

// Sum over the channels of |d/dx| + |d/dy| of the median-filtered reduced frame.
cv::Mat GradientSum(const cv::Mat& small, int medianAperture, int sobelAperture)
{
    // The median filter and the derivatives treat every channel on its own,
    // so one call on all channels gives the per-channel results at once.
    cv::Mat filtered, gx, gy;
    cv::medianBlur(small, filtered, medianAperture);
    cv::Sobel(filtered, gx, CV_32F, 1, 0, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(filtered, gy, CV_32F, 0, 1, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    const int channels = small.channels();
    cv::Mat sum(small.size(), CV_32F);
    for (int y = 0; y < small.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        float* out = sum.ptr<float>(y);
        for (int x = 0; x < small.cols; ++x) {
            float acc = 0.0f;
            for (int c = 0; c < channels; ++c) {
                acc += std::fabs(px[x * channels + c]);
                acc += std::fabs(py[x * channels + c]);
            }
            out[x] = acc;
        }
    }
    return sum;
}

// Near each side of the frame keeps only the edges whose brighter side faces
// the frame's centre: light paper on a darker stand.
void KeepInwardEdges(cv::Mat& mask, const cv::Mat& small, int sobelAperture)
{
    const cv::Mat grey = ToGrey(small);
    cv::Mat dx, dy;
    cv::Sobel(grey, dx, CV_32F, 1, 0, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(grey, dy, CV_32F, 0, 1, sobelAperture, 1, 0, cv::BORDER_DEFAULT);
    const double low = kBandFactor;
    const double high = 1.0 - low;
    const int xlo = static_cast<int>(mask.cols * low);
    const int xhi = static_cast<int>(mask.cols * high);
    const int ylo = static_cast<int>(mask.rows * low);
    const int yhi = static_cast<int>(mask.rows * high);
    for (int y = 0; y < mask.rows; ++y) {
        uchar* m = mask.ptr<uchar>(y);
        const float* gx = dx.ptr<float>(y);
        const float* gy = dy.ptr<float>(y);
        const bool topBand = y < ylo;
        const bool bottomBand = y > yhi;
        for (int x = 0; x < mask.cols; ++x) {
            if (m[x] == 0)
                continue;
            const float ax = std::fabs(gx[x]);
            const float ay = std::fabs(gy[x]);
            if ((x < xlo && ay < ax && gx[x] < 0) || (x > xhi && ay < ax && gx[x] > 0) ||
                (topBand && ay > ax && gy[x] < 0) || (bottomBand && ay > ax && gy[x] > 0))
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

        cv::Mat mask = ThresholdEdgeStrength(GradientSum(small, medianAperture, sobelAperture), thresholdFactor);
        KeepInwardEdges(mask, small, sobelAperture);
        cv::dilate(mask, mask, cv::Mat());
        cv::erode(mask, mask, cv::Mat());

        Contours contours;
        FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const double minArea = small.rows * std::max(kAreaRatioFloor, static_cast<double>(minAreaRatio)) * small.cols;
        Contours kept = FirstPass(contours, minArea);
        if (kept.empty())
            kept = Fallback(mask, minAreaRatio);
        MergeOverlapping(kept);

        for (const Contour& contour : kept) {
            const cv::RotatedRect r = RefineDocumentRect(MinAreaRect(contour), cv::boundingRect(contour));
            found.emplace_back(cv::Point2f(FromReduced(r.center.x, s), FromReduced(r.center.y, s)),
                               cv::Size2f((r.size.width - sobelAperture) / s, (r.size.height - sobelAperture) / s),
                               r.angle);
        }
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
