/*
 * Keeps one picture and a two-point box in unzoomed picture coordinates, and paints both in two
 * ways. The mouse handlers move the points, converting with the zoom passed in, and request a
 * repaint; Draw then stretches the picture into the zoomed box and lays the outlines over it.
 * DrawIntoImage works at zoom 1 and is the only path that turns the pixels; on screen the picture
 * stays upright and just the outline turns. Both paths fold levelAngle the same way, so the
 * outline predicts the captured tilt.
 */
#include "camera/display/SubImageBox.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include "camera/display/CanvasPainting.h"
#include "camera/display/ObjectContainer.h"
#include "camera/display/ViewGeometry.h"

namespace {

constexpr COLORREF kLevelColor = 0x00FF00;
constexpr int kLevelPen = 3;

} // namespace

// At most one quarter turn is applied, so only inputs from -135 to 135 degrees end within 45
// degrees of zero. Exactly 45 becomes -45, and -45 becomes 45.
double FoldLevelAngle(double a)
{
    constexpr double quarter = std::numbers::pi / 4;
    if (a >= quarter)
        return a - std::numbers::pi / 2;
    if (a <= -quarter)
        return a + std::numbers::pi / 2;
    return a;
}

CSubImageBox::CSubImageBox()
{
    m_penWidth = 5;
    m_defined = true;
}

bool CSubImageBox::SetPicture(const unsigned char* data, int width, int height)
{
    if (!data || width < 1 || height < 1)
        return false;
    // The deep copy frees the caller's buffer for reuse. copyTo keeps m_picture's memory when the
    // size is unchanged, so a cv::Mat taken from Picture() needs a clone to keep its pixels.
    cv::Mat(height, width, CV_8UC3, const_cast<unsigned char*>(data)).copyTo(m_picture);
    // An empty list passes through both steps: 640 x 480 gives (0, 0) and (640, 480). Later
    // pictures leave an existing box where it was dragged.
    if (m_points.empty())
        m_points.emplace_back(0.0f, 0.0f);
    if (m_points.size() == 1)
        m_points.emplace_back(static_cast<float>(width), static_cast<float>(height));
    if (m_points.size() == 2)
        InvalidateGrown(m_lastZoom, RoundHalfAway(m_penWidth * m_lastZoom));
    return true;
}

bool CSubImageBox::OnLButtonDown(unsigned, int x, int y, float zoom)
{
    m_buttonDown = true;
    if (m_defined)
        m_selected = InsideRect(PointsRect(m_points, zoom), x, y);
    m_lastX = x;
    m_lastY = y;
    return m_selected;
}

void CSubImageBox::OnMouseMove(unsigned, int x, int y, float zoom)
{
    // m_hit is refreshed only while the button is up, so it stays fixed throughout a drag.
    if (m_selected && !m_buttonDown) {
        m_hit = HitAt(x, y, zoom, {});  // a box has no grips
        if (m_hit == kHitBody)
            ShowCursor(CursorKind::SizeAll);
    }
    if (!m_defined)
        ShowCursor(CursorKind::Cross);
    if (m_buttonDown) {
        if (!StretchRubberBand(x, y, zoom) && m_selected) {
            MoveResize(m_points, zoom, m_lastX, m_lastY, x, y, m_hit);
        }
        if (m_points.size() == 2) {
            const RECT b = PointsRect(m_points, zoom);
            // The turned outline reaches past the box, up to half its diagonal from the centre:
            // for 400 x 300 that is 250, or 100 beyond the top edge. Growing by the longer side
            // covers it.
            InvalidateGrown(zoom, std::max(b.Width(), b.Height()));
        }
    }
    m_lastX = x;
    m_lastY = y;
}

void CSubImageBox::OnLButtonUp(unsigned, int x, int y, float zoom)
{
    ReleasePlain(x, y, zoom);
}

void CSubImageBox::Draw(cv::Mat& canvas, const RECT& source, float zoom)
{
    // Stored before the early return, so SetPicture invalidates at the current zoom even for the
    // first picture.
    m_lastZoom = zoom;
    if (m_picture.empty())
        return;
    cv::Mat window = CanvasWindow(canvas, source);
    if (window.empty())
        return;
    const RECT b = PointsRect(m_points, zoom);
    StretchOnto(window, m_picture, RECT{b.left - source.left, b.top - source.top, b.right - source.left,
                                        b.bottom - source.top},
                zoom <= 1.0f);
    if (!m_selected && !level)
        return;

    CanvasPainter painter(canvas, source);
    painter->setBrush(Qt::NoBrush);
    if (m_selected) {
        painter->setPen(SolidPen(m_color, 1));
        painter->drawRect(OutlineRect(b));
    }
    if (level) {
        const double a = FoldLevelAngle(levelAngle);
        const double c = std::cos(a), s = std::sin(a);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        // With a box from (100, 100) to (500, 400) at 30 degrees, the centre is (300, 250) and the
        // top left corner lands on (201, 20).
        const cv::Point corners[] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
        QPolygon outline;
        for (const cv::Point& p : corners) {
            const double dx = p.x - cx, dy = p.y - cy;
            outline << QPoint(static_cast<int>(dx * c - dy * s + cx), static_cast<int>(dx * s + dy * c + cy));
        }
        painter->setPen(SolidPen(kLevelColor, kLevelPen));
        painter->drawPolygon(outline);
    }
}

void CSubImageBox::DrawIntoImage(cv::Mat& frame) const
{
    if (m_picture.empty() || frame.empty() || frame.type() != CV_8UC3)
        return;
    const RECT b = PointsRect(m_points, 1.0f);
    if (!level) {
        StretchOnto(frame, m_picture, b, true);
        return;
    }

    const double a = FoldLevelAngle(levelAngle);
    const int w = m_picture.cols, h = m_picture.rows;
    // The diagonal is the smallest square that holds the picture at any angle: 400 x 300 gives
    // 500, with offsets 50 and 100. Rounding down never makes it shorter than either side, so
    // placed always fits.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h));
    const int ox = (side - w) / 2, oy = (side - h) / 2;
    const cv::Rect placed(ox, oy, w, h);

    cv::Mat square(side, side, CV_8UC3, cv::Scalar::all(255));
    m_picture.copyTo(square(placed));
    cv::Mat shape = cv::Mat::zeros(side, side, CV_8UC1);
    shape(placed).setTo(255);
    // OpenCV turns counter-clockwise for positive degrees, while Draw's formula turns clockwise
    // with y pointing down; the minus sign makes them agree.
    const cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(side * 0.5f, side * 0.5f), -a * 180.0 / std::numbers::pi, 1.0);
    cv::Mat turned, mask;
    cv::warpAffine(square, turned, turn, square.size(), cv::INTER_LINEAR);
    cv::warpAffine(shape, mask, turn, shape.size(), cv::INTER_LINEAR);

    // Only pixels wholly inside the turned picture: its blended border
    // would carry the white around it.
    const int left = (b.left + b.right - side) / 2, top = (b.top + b.bottom - side) / 2;
    // Clipping keeps y - top and x - left within the square; a box wholly outside the frame leaves
    // both loops empty.
    const cv::Rect inFrame = cv::Rect(left, top, side, side) & cv::Rect(0, 0, frame.cols, frame.rows);
    for (int y = inFrame.y; y < inFrame.y + inFrame.height; ++y) {
        const uchar* m = mask.ptr<uchar>(y - top);
        const uchar* t = turned.ptr<uchar>(y - top);
        uchar* d = frame.ptr<uchar>(y);
        for (int x = inFrame.x; x < inFrame.x + inFrame.width; ++x) {
            const int i = x - left;
            if (m[i] != 255)
                continue;
            d[3 * x] = t[3 * i];
            d[3 * x + 1] = t[3 * i + 1];
            d[3 * x + 2] = t[3 * i + 2];
        }
    }
}
