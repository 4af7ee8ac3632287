/*
 * Holds the shared state and default behaviour of the overlay objects, plus the helpers that move
 * between picture and canvas pixels. Points stay in picture pixels and are scaled only when a
 * rectangle or mouse position is needed, so zooming leaves the stored shape alone. Rotations
 * rewrite the points in place and have to be given the picture size from before the turn.
 */
#include "camera/display/DrawObject.h"

#include <algorithm>
#include <cmath>

#include "camera/display/ViewGeometry.h"

CDrawObject::CDrawObject(int penWidth) : m_penWidth(penWidth) {}

bool CDrawObject::HasCursor(int, int, float) const
{
    return false;
}

bool CDrawObject::SetZoom(float)
{
    return false;
}

bool CDrawObject::Select(bool selected)
{
    const bool previous = m_selected;
    m_selected = selected;
    return previous;
}

void CDrawObject::Rotate90(int, int top, int, int bottom)
{
    const float h = static_cast<float>(bottom - top);
    // In a picture 480 high, (100, 50) becomes (429, 100). The last row is H - 1, so the corner
    // pixels land on corner pixels.
    for (cv::Point2f& p : m_points)
        p = cv::Point2f(h - 1 - p.y, p.x);
}

void CDrawObject::Rotate270(int left, int, int right, int)
{
    const float w = static_cast<float>(right - left);
    for (cv::Point2f& p : m_points)
        p = cv::Point2f(p.y, w - 1 - p.x);
}

void CDrawObject::Rotate180(int left, int top, int right, int bottom)
{
    const float w = static_cast<float>(right - left), h = static_cast<float>(bottom - top);
    for (cv::Point2f& p : m_points)
        p = cv::Point2f(w - 1 - p.x, h - 1 - p.y);
}

std::optional<CursorKind> CDrawObject::TakeCursorRequest()
{
    // Copied before the reset, so each request is handed out once.
    std::optional<CursorKind> request = m_cursorRequest;
    m_cursorRequest.reset();
    return request;
}

PointsExtent PointsBounds(const std::vector<cv::Point2f>& points)
{
    if (points.empty())
        return {};
    PointsExtent e{points[0].x, points[0].x, points[0].y, points[0].y};
    for (const cv::Point2f& p : points) {
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxY = std::max(e.maxY, p.y);
    }
    return e;
}

RECT PointsRect(const std::vector<cv::Point2f>& points, float zoom)
{
    if (points.empty())
        return {};
    // The limits start crossed over, so the first point replaces all four as long as its scaled
    // position lies within 50000 of zero.
    int minX = 50000, minY = 50000, maxX = -50000, maxY = -50000;
    for (const cv::Point2f& p : points) {
        const int x = RoundHalfAway(p.x * zoom), y = RoundHalfAway(p.y * zoom);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return RECT{minX, minY, maxX, maxY};
}

cv::Point2f CanvasToImage(int x, int y, float zoom)
{
    // Below zoom 1 a canvas pixel covers several picture pixels, and the shift aims near their
    // middle: at zoom 0.25, x = 10 gives 40 + 2 = 42.
    const float extra = zoom < 1.0f ? std::trunc(0.5f / zoom) : 0.0f;
    return cv::Point2f(static_cast<float>(x) / zoom + extra, static_cast<float>(y) / zoom + extra);
}

void BlendKeyed(cv::Mat& destination, const cv::Mat& source, const RECT& region, float mix)
{
    if (destination.type() != CV_8UC3 || source.type() != CV_8UC3)
        return;
    const int left = std::max(region.left, 0), top = std::max(region.top, 0);
    // The region is cut to both pictures, so one that lies outside them leaves an empty loop.
    const int right = std::min({region.right, destination.cols, source.cols});
    const int bottom = std::min({region.bottom, destination.rows, source.rows});
    // With mix 0.3, a source value of 200 over 100 gives 140 + 30 = 170. A mix within 0 to 1 keeps
    // the result within a byte.
    const float take = 1.0f - mix;
    for (int y = top; y < bottom; ++y) {
        const uchar* s = source.ptr<uchar>(y) + 3 * left;
        uchar* d = destination.ptr<uchar>(y) + 3 * left;
        for (int x = left; x < right; ++x, s += 3, d += 3) {
            if (s[0] == kKeyGrey && s[1] == kKeyGrey && s[2] == kKeyGrey)
                continue;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uchar>(std::lround(s[c] * take + d[c] * mix));
        }
    }
}
