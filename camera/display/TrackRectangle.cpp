/*
 * Keeps a rectangle as two corners in picture pixels and turns them into canvas pixels for hit
 * tests, painting and repaint requests. Until m_defined is set, a press stores the anchor, moves
 * stretch the second corner, and the release enforces a minimum size and clamps to the picture.
 * After that a press selects or deselects, a hover stores the part under the mouse in m_hit, and a
 * drag applies the step since the last mouse position to that part. Hit tests use the grip centres
 * stored by the latest DrawGrips, so they follow the painting. Each mouse handler stores the
 * position last, because the next step is measured from it.
 */
#include "camera/display/TrackRectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QPainter>

#include "camera/display/CanvasPainting.h"
#include "camera/display/ObjectContainer.h"
#include "camera/display/ViewGeometry.h"

namespace {

// Shortest side of a crop rectangle, picture pixels.
constexpr float kMinSide = 10.0f;
// Rows of the outline painted in one call: two spans a row along the sides,
// few enough that Qt fills them on the calling thread.
constexpr int kOutlineSliceRows = 32;

// Edges in picture pixels, kept as floats so that small steps add up: one canvas pixel at zoom 8
// is 0.125 picture pixels.
struct Box {
    float left, top, right, bottom;
};

Box BoxOf(const std::vector<cv::Point2f>& points)
{
    // Taking the extent orders the edges, whichever way the corners were dragged.
    const PointsExtent e = PointsBounds(points);
    return Box{e.minX, e.minY, e.maxX, e.maxY};
}

// Stores the changed box unless a grip made it too small and smaller.
void StoreResized(std::vector<cv::Point2f>& points, const Box& before, const Box& after, int hit)
{
    // Moving the body (hit -1) keeps the size, so it skips the test.
    if (hit >= 0) {
        // The two axes differ at exactly 10: a box 10 wide passes, a box 10 high counts as too
        // small.
        const bool tooSmall = after.right - kMinSide < after.left || after.bottom - kMinSide <= after.top;
        // Absolute values, because a grip dragged past the opposite edge gives a negative size. A
        // box 8 wide growing to 9 is still stored, so a tiny box can be enlarged step by step.
        const bool shrinks = std::fabs(after.right - after.left) < std::fabs(before.right - before.left) ||
                             std::fabs(after.bottom - after.top) < std::fabs(before.bottom - before.top);
        if (tooSmall && shrinks)
            return;
    }
    points = {cv::Point2f(after.left, after.top), cv::Point2f(after.right, after.bottom)};
}

} // namespace

std::vector<cv::Point> GripCentres(const RECT& b)
{
    // The index in this list is the hit number that GripCursor and the resize methods rely on, so
    // the order must not change. A box (0, 0, 100, 50) gives midX 50 and midY 25, and its fifth
    // grip (hit 4) sits at (99, 49), the last pixel inside.
    const int midX = (b.left + b.right) / 2, midY = (b.top + b.bottom) / 2;
    return {{b.left, b.top},          {midX, b.top},           {b.right - 1, b.top}, {b.right - 1, midY},
            {b.right - 1, b.bottom - 1}, {midX, b.bottom - 1}, {b.left, b.bottom - 1}, {b.left, midY}};
}

std::optional<CursorKind> GripCursor(int hit)
{
    // Opposite grips, n and n + 4, share an arrow because they resize along the same line.
    switch (hit) {
    case kHitBody:
        return CursorKind::SizeAll;
    case 0:
    case 4:
        return CursorKind::SizeNWSE;
    case 2:
    case 6:
        return CursorKind::SizeNESW;
    case 1:
    case 5:
        return CursorKind::SizeNS;
    case 3:
    case 7:
        return CursorKind::SizeWE;
    default:
        return std::nullopt;
    }
}

bool NearGrip(cv::Point grip, int x, int y)
{
    // Twice the reach of the painted square, which extends 5 pixels from the centre, so a grip is
    // easier to catch.
    return std::abs(x - grip.x) <= 10 && std::abs(y - grip.y) <= 10;
}

bool InsideRect(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CTrackRectangle::CTrackRectangle() : CDrawObject(3) {}

bool CTrackRectangle::OnLButtonDown(unsigned, int x, int y, float zoom)
{
    m_buttonDown = true;
    if (!m_defined) {
        // A single point is the anchor; Draw shows nothing until a move or the release adds the
        // second corner.
        m_points = {CanvasToImage(x, y, zoom)};
    } else {
        // Deselect first, so that a press away from both body and grips drops the selection. The
        // grips count even where their squares stick out of the box.
        m_selected = false;
        for (const cv::Point& g : m_grips)
            if (NearGrip(g, x, y))
                m_selected = true;
        if (InsideRect(PointsRect(m_points, zoom), x, y))
            m_selected = true;
    }
    m_lastX = x;
    m_lastY = y;
    return m_selected;
}

int CTrackRectangle::HitAt(int x, int y, float zoom, const std::vector<cv::Point>& grips) const
{
    // The grips are tested after the body and overwrite it. In a box (0, 0, 12, 12) at zoom 1 the
    // point (6, 6) is near all eight grips, and the last one, 7, wins.
    int hit = InsideRect(PointsRect(m_points, zoom), x, y) ? kHitBody : kHitNone;
    for (size_t i = 0; i < grips.size(); ++i)
        if (NearGrip(grips[i], x, y))
            hit = static_cast<int>(i);
    return hit;
}

bool CTrackRectangle::StretchRubberBand(int x, int y, float zoom)
{
    if (m_defined)
        return false;
    const cv::Point2f here = CanvasToImage(x, y, zoom);
    // The anchor in m_points[0] survives each move while the other corner is replaced, so the drag
    // may cross the anchor in any direction.
    m_points = {m_points.empty() ? here : m_points[0], here};
    return true;
}

void CTrackRectangle::OnMouseMove(unsigned, int x, int y, float zoom)
{
    if (m_selected) {
        // The hit is frozen while the button is down: a fast drag that leaves the grip's square
        // goes on resizing by the same grip.
        if (!m_buttonDown)
            m_hit = HitAt(x, y, zoom, m_grips);
        if (const auto cursor = GripCursor(m_hit))
            ShowCursor(*cursor);
    }
    if (!m_defined)
        ShowCursor(CursorKind::Cross);
    if (m_buttonDown) {
        // StretchRubberBand returns false once the rectangle is defined, so one drag either draws
        // the first box or changes the existing one.
        if (!StretchRubberBand(x, y, zoom) && m_selected) {
            if (m_keepAspect)
                MoveResizeKeepAspect(m_points, zoom, m_lastX, m_lastY, x, y, m_hit);
            else
                MoveResize(m_points, zoom, m_lastX, m_lastY, x, y, m_hit);
        }
        // This must run before m_lastX and m_lastY change, since the margin contains the step. The
        // corners have already moved, and the margin reaches back to the old place: a body move of
        // 20 pixels with pen 3 at zoom 1 grows the area by 20 + 5 + 1 = 26.
        if (m_points.size() == 2)
            InvalidateGrown(zoom, MoveMargin(x, y, zoom));
    }
    m_lastX = x;
    m_lastY = y;
}

void CTrackRectangle::OnLButtonUp(unsigned, int x, int y, float zoom)
{
    if (m_buttonDown && !m_defined) {
        cv::Point2f p = CanvasToImage(x, y, zoom);
        const cv::Point2f a = m_points.empty() ? p : m_points[0];
        // A first drag shorter than the minimum is lengthened to it.
        if (std::fabs(a.x - p.x) < kMinSide)
            p.x = p.x - a.x > 0 ? a.x + kMinSide : a.x - kMinSide;
        // Both axes keep the direction of the drag, and no movement counts as left or up. From the
        // anchor (100, 100) a release at (104, 97) gives the corner (110, 90).
        if (std::fabs(a.y - p.y) < kMinSide)
            p.y = p.y - a.y > 0 ? a.y + kMinSide : a.y - kMinSide;
        m_points = {a, p};

        RECT r = GetRect();
        // Without an owner or a picture both sizes stay 0, and the clamping below is skipped.
        const int w = m_owner ? m_owner->ImageWidth() : 0, h = m_owner ? m_owner->ImageHeight() : 0;
        const bool inside = r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
        if (w > 0 && h > 0 && !inside) {
            const int side = static_cast<int>(kMinSide);
            if (r.left < 0)
                r.left = 0;
            if (r.top < 0)
                r.top = 0;
            // A box wholly beyond the right edge is pulled back in two steps: in a picture 640
            // wide, 650 to 700 first gets left 630, then the cut further down sets right to 640.
            if (r.left >= w)
                r.left = w - side;
            if (r.top >= h)
                r.top = h - side;
            // The mirror case: left was already raised to 0, so a box from -50 to -20 becomes 0 to
            // 10.
            if (r.right < 0)
                r.right = side;
            if (r.bottom < 0)
                r.bottom = side;
            if (r.right > w)
                r.right = w;
            if (r.bottom > h)
                r.bottom = h;
            // Clamped corners are whole pixels; a box that was inside keeps its fractional
            // corners.
            m_points = {cv::Point2f(static_cast<float>(r.left), static_cast<float>(r.top)),
                        cv::Point2f(static_cast<float>(r.right), static_cast<float>(r.bottom))};
        }
        m_defined = true;
        m_selected = true;
    }
    m_lastX = x;
    m_lastY = y;
    m_buttonDown = false;
}

void CTrackRectangle::Draw(cv::Mat& canvas, const RECT& source, float zoom)
{
    // Nothing to show before the first drag has two corners.
    if (m_points.size() < 2)
        return;
    cv::Mat window = CanvasWindow(canvas, source);
    if (window.empty())
        return;
    RECT b = PointsRect(m_points, zoom);
    // The outline is drawn one pixel outside the box, or two when the box has no width or no
    // height.
    const int grow = b.Width() == 0 || b.Height() == 0 ? 2 : 1;
    b = RECT{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};

    // The outline goes through a key-grey picture and is blended in opaque.
    // Only the bands the pen can reach are made and blended: the rest of the
    // picture stays key grey, which the blend leaves out.
    const int reach = m_penWidth + 1;
    // From here on coordinates count from the window's corner, source.left and source.top. The
    // area is clipped to the window, so an outline far larger than the view costs no more than the
    // view.
    const RECT area{std::max(b.left - source.left - reach, 0), std::max(b.top - source.top - reach, 0),
                    std::min(b.right - source.left + reach, window.cols),
                    std::min(b.bottom - source.top + reach, window.rows)};
    if (area.Width() > 0 && area.Height() > 0) {
        cv::Mat outline(area.Height(), area.Width(), CV_8UC3, cv::Scalar::all(kKeyGrey));
        // In slices of a few rows: a tall outline in one call makes Qt split
        // the fill over its worker threads and the painting thread wait for
        // them, and this runs on the GUI thread at every frame.
        for (int y = 0; y < outline.rows; y += kOutlineSliceRows) {
            // rowRange shares its pixels with outline, so painting the slice fills the outline
            // picture.
            cv::Mat slice = outline.rowRange(y, std::min(y + kOutlineSliceRows, outline.rows));
            QImage image = WrapCanvas(slice);
            QPainter painter(&image);
            // Every slice draws the whole rectangle, shifted so that its own rows fall into view.
            // With source.left 100 and area.left 20, canvas column 150 lands in column 30.
            painter.translate(-source.left - area.left, -source.top - area.top - y);
            painter.setPen(SolidPen(m_color, m_penWidth));
            painter.setBrush(Qt::NoBrush);  // a key-grey fill would change nothing
            painter.drawRect(OutlineRect(b));
        }
        cv::Mat under = window(cv::Rect(area.left, area.top, area.Width(), area.Height()));
        // b's edges in the outline picture, each with the pen's reach around it.
        const int l = b.left - source.left - area.left, t = b.top - source.top - area.top;
        const int r = b.right - source.left - area.left, btm = b.bottom - source.top - area.top;
        const int w = area.Width();
        // The side bands overlap the top and bottom ones near the corners; the blend is opaque, so
        // doing a pixel twice changes nothing.
        const RECT bands[] = {{0, t - reach, w, t + reach},
                              {0, btm - reach, w, btm + reach},
                              {l - reach, t, l + reach, btm},
                              {r - reach, t, r + reach, btm}};
        for (const RECT& band : bands)
            BlendKeyed(under, outline, band, 0.0f);
    }
    if (m_selected)
        DrawGrips(canvas, source, zoom);
}

void CTrackRectangle::DrawGrips(cv::Mat& canvas, const RECT& source, float zoom)
{
    if (!m_selected)
        return;
    const RECT b = PointsRect(m_points, zoom);
    // Stored before the painter is checked, so hit tests get current grips even when nothing can
    // be painted.
    m_grips = GripCentres(b);
    CanvasPainter painter(canvas, source);
    if (!painter.isActive())
        return;
    painter->setPen(SolidPen(m_color, m_penWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(OutlineRect(b));
    painter->setPen(SolidPen(m_color, 1));
    // The white squares come after the outline and cover it where they meet.
    painter->setBrush(Qt::white);
    for (const cv::Point& g : m_grips)
        painter->drawRect(QRect(g.x - 5, g.y - 5, 10, 10));
}

bool CTrackRectangle::HasCursor(int x, int y, float zoom) const
{
    // While the first drag is pending the cross cursor applies everywhere.
    if (!m_defined)
        return true;
    if (!m_selected)
        return false;
    if (InsideRect(PointsRect(m_points, zoom), x, y))
        return true;
    // Covers grip squares outside the box. It relies on the hit of the last mouse move, not on x
    // and y.
    return m_hit != kHitNone;
}

RECT CTrackRectangle::GetRect() const
{
    return PointsRect(m_points, 1.0f);
}

void CTrackRectangle::SetRect(int left, int top, int right, int bottom, bool keepAspect)
{
    // Taken as given: neither the minimum size nor the clamping of a first drag applies here.
    m_points = {cv::Point2f(static_cast<float>(left), static_cast<float>(top)),
                cv::Point2f(static_cast<float>(right), static_cast<float>(bottom))};
    m_defined = true;
    m_keepAspect = keepAspect;
}

void CTrackRectangle::MoveResize(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY, int x, int y,
                                 int hit)
{
    // The edges each grip moves: left, top, right, bottom.
    static constexpr bool kEdges[8][4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0},
                                          {0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 0}};
    if (hit < kHitBody || hit > 7)
        return;
    // Canvas steps become picture steps: 6 pixels at zoom 2 move an edge by 3.
    const float dx = static_cast<float>(x - lastX) / zoom, dy = static_cast<float>(y - lastY) / zoom;
    const Box before = BoxOf(points);
    // A null row means that all four edges move. Grip 2 with a step of (3, -4) turns (10, 10, 50,
    // 40) into (10, 6, 53, 40).
    const bool* moves = hit == kHitBody ? nullptr : kEdges[hit];
    const auto step = [moves](int edge, float d) { return !moves || moves[edge] ? d : 0.0f; };
    const Box b{before.left + step(0, dx), before.top + step(1, dy), before.right + step(2, dx),
                before.bottom + step(3, dy)};
    StoreResized(points, before, b, hit);
}

void CTrackRectangle::MoveResizeKeepAspect(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY,
                                           int x, int y, int hit)
{
    const Box before = BoxOf(points);
    // The ratio of a box without width or height is no number.
    if (before.right == before.left || before.bottom == before.top) {
        MoveResize(points, zoom, lastX, lastY, x, y, hit);
        return;
    }
    if (hit == kHitNone)
        return;
    const float dx = static_cast<float>(x - lastX) / zoom, dy = static_cast<float>(y - lastY) / zoom;
    // Height over width; the check above keeps it from being 0, so dividing by it below is
    // defined.
    const float q = std::fabs(before.bottom - before.top) / std::fabs(before.right - before.left);
    Box b = before;
    switch (hit) {
    case kHitBody:
        b = Box{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
        break;
    // Corner and side grips follow the horizontal step alone, and the height follows through q.
    // With q 0.5 and dx -10, the left edge goes out by 10 and the top by 5, while the bottom right
    // corner stays.
    case 0:
        b.left += dx;
        b.top += dx * q;
        break;
    // The top and bottom grips follow the vertical step, and the right edge makes up the width: dy
    // -5 with q 0.5 widens the box by 10.
    case 1:
        b.top += dy;
        b.right -= dy / q;
        break;
    case 2:
        b.right += dx;
        b.top -= dx * q;
        break;
    case 3:
    case 4:
        b.right += dx;
        b.bottom += dx * q;
        break;
    case 5:
        b.bottom += dy;
        b.right += dy / q;
        break;
    case 6:
    case 7:
        b.left += dx;
        b.bottom -= dx * q;
        break;
    default:
        return;
    }
    StoreResized(points, before, b, hit);
}

void CTrackRectangle::ReleasePlain(int x, int y, float zoom)
{
    // Without a drag in progress just the button state and the position are updated, so a release
    // after a move or resize leaves the corners alone.
    if (m_buttonDown && !m_defined) {
        const cv::Point2f p = CanvasToImage(x, y, zoom);
        m_points = {m_points.empty() ? p : m_points[0], p};
        m_defined = true;
        m_selected = true;
    }
    m_buttonDown = false;
    m_lastX = x;
    m_lastY = y;
}

void CTrackRectangle::InvalidateGrown(float zoom, int grow) const
{
    if (!m_owner)
        return;
    const RECT b = PointsRect(m_points, zoom);
    m_owner->InvalidateImageRect(RECT{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow});
}

int CTrackRectangle::MoveMargin(int x, int y, float zoom) const
{
    // The 5 is how far a grip square reaches from its centre; a thick pen at a high zoom can need
    // more.
    return std::max(std::abs(x - m_lastX), std::abs(y - m_lastY)) +
           std::max(5, RoundHalfAway(m_penWidth * zoom)) + 1;
}
