/*
 * Draws a text or picture watermark onto the preview and lets the mouse drag and turn it.
 * SetParams measures the content and places four corner points in picture pixels; the mouse
 * handlers change those points through MoveResize, which keeps the angle in step. Draw composes
 * the text anew, has RenderWaterMark turn the content in a square at zoom 1, has ScaleWindow scale
 * the visible part, and blends that into the canvas. Both stages are cached, and m_windowStale
 * tells the second that the first was redone.
 */
#include "camera/display/WaterMarkObject.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include "camera/display/CanvasPainting.h"
#include "camera/display/ObjectContainer.h"
#include "camera/display/ViewGeometry.h"
#include "foundation/StatusCodes.h"
#include "imaging/cleanup/Watermark.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/PictureReader.h"
#include "platform/Clock.h"

namespace {

// The picture path is handed on in a 128-byte buffer.
constexpr std::size_t kMaxPathBytes = 127;
// Margin around a text line, picture pixels (half on each side).
constexpr int kTextMargin = 20;
constexpr float kPi = 3.1415927f;
// Cache tolerance of zoom and angle.
constexpr float kRenderTolerance = 0.01f;

// QImage keeps its resolution in whole dots per metre; 2835 reads back as
// 72 dpi, where the watermark font's points are pixels.
constexpr int kOnePointPerPixel = 2835;

QImage TextImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.setDotsPerMeterX(kOnePointPerPixel);
    image.setDotsPerMeterY(kOnePointPerPixel);
    return image;
}

bool FontsAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool IsTextMode(int mode)
{
    return mode == 0 || mode == 2 || mode == 3;
}

// Square side that holds the content turned by any angle, and the content's
// corner in it.
struct Square {
    int side = 0;
    cv::Point corner;
};

Square SquareFor(cv::Size content)
{
    const double w = content.width, h = content.height;
    // Even truncated, the diagonal is at least as long as either side, so the corner is not
    // negative and the content fits. Content of 300 x 400 gives side 500 and corner (100, 50).
    const int side = static_cast<int>(std::sqrt(w * w + h * h));
    return Square{side, cv::Point((side - content.width) / 2, (side - content.height) / 2)};
}

cv::Mat Turn(const cv::Mat& square, float angle)
{
    // The result shares its pixels with the argument here, so the caller must not go on painting
    // into the square.
    if (angle == 0.0f)
        return square;  // a turn by 0 samples every pixel at its own place
    const float half = square.cols * 0.5f;
    // OpenCV takes degrees and turns counter-clockwise for positive values, while Angle is in
    // radians and clockwise, hence the minus sign.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(half, half), -angle * 180.0 / kPi, 1.0);
    cv::Mat turned;
    cv::warpAffine(square, turned, turn, square.size(), cv::INTER_LINEAR);
    return turned;
}

// With y growing downwards a positive angle turns clockwise on screen: (10, 0) about (0, 0) by a
// quarter turn becomes (0, 10).
cv::Point2f TurnAbout(cv::Point2f p, cv::Point2f c, float cosA, float sinA)
{
    const float dx = p.x - c.x, dy = p.y - c.y;
    return cv::Point2f(c.x + dx * cosA - dy * sinA, c.y + dx * sinA + dy * cosA);
}

void TurnPoints(std::vector<cv::Point2f>& points, cv::Point2f c, float angle)
{
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    for (cv::Point2f& p : points)
        p = TurnAbout(p, c, cosA, sinA);
}

} // namespace

std::wstring ComposeWaterMarkText(const WaterMarkParams& params)
{
    const platform::LocalTime t = platform::GetClock().Now();
    wchar_t time[64];
    std::swprintf(time, 64, L"%04d/%02d/%02d-%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    switch (params.Mode) {
    case 0:
        return params.Text;
    case 2:
        return time;
    case 3:
        return std::wstring(time) + L"  " + params.Text;
    default:
        return {};
    }
}

cv::Size MeasureWaterMark(const WaterMarkParams& params, const std::wstring& text, cv::Mat* sourcePicture)
{
    if (IsTextMode(params.Mode)) {
        if (text.empty() || !FontsAvailable())
            return {};
        // Measured at the resolution RenderWaterMark paints at, so the box fits the ink.
        const QImage device = TextImage(1, 1);
        const QFontMetrics metrics(MakeWatermarkFont(params.Size), &device);
        return cv::Size(metrics.horizontalAdvance(QString::fromStdWString(text)), metrics.height());
    }
    if (params.Mode != 1)
        return {};
    cv::Mat picture;
    std::string narrow;
    // A path that does not fit the narrow buffer leaves the picture empty, which then also
    // replaces the caller's earlier picture and yields 0 x 0.
    if (ToAnsiPath(params.Text, kMaxPathBytes, narrow) == status::kOk)
        picture = LoadImageFileToMat(params.Text);
    if (sourcePicture)
        *sourcePicture = picture;
    return picture.empty() ? cv::Size() : picture.size();
}

void BlendWaterMarkText(cv::Mat& canvas, const cv::Mat& mask, cv::Point at, COLORREF color, double transparency)
{
    if (canvas.type() != CV_8UC3 || mask.type() != CV_8UC1)
        return;
    const cv::Rect placed = cv::Rect(at, mask.size()) & cv::Rect(0, 0, canvas.cols, canvas.rows);
    const double take = 1.0 - transparency;
    // Canvas pixels run blue, green, red, while the colour has red in its low byte. Pure red at
    // transparency 0.25 over a red value of 100 gives 191.25 + 25 + 0.5, stored as 216.
    const double ink[3] = {static_cast<double>((color >> 16) & 0xFF) * take,
                           static_cast<double>((color >> 8) & 0xFF) * take, static_cast<double>(color & 0xFF) * take};
    for (int y = placed.y; y < placed.y + placed.height; ++y) {
        const uchar* m = mask.ptr<uchar>(y - at.y);
        uchar* d = canvas.ptr<uchar>(y);
        for (int x = placed.x; x < placed.x + placed.width; ++x) {
            if (m[x - at.x] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                d[3 * x + c] = static_cast<uchar>(ink[c] + d[3 * x + c] * transparency + 0.5);
        }
    }
}

// An edge flips the result when it crosses row y to the right of x. In the square (0, 0) to (10,
// 10) the point (5, 5) has one such crossing, at 10, and is inside.
bool PointInPolygon(int x, int y, const std::vector<cv::Point>& polygon)
{
    const size_t n = polygon.size();
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        const cv::Point& a = polygon[i];
        const cv::Point& b = polygon[(i + 1) % n];
        if (a.y == b.y)
            continue;
        // The upper end of an edge counts and the lower end does not, so where the outline runs on
        // downwards through a corner, one of the two edges counts, not both. Row 0 of that square
        // is therefore inside and row 10 outside.
        if (y < std::min(a.y, b.y) || y >= std::max(a.y, b.y))
            continue;
        const double crossing = static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
        if (x < crossing)
            inside = !inside;
    }
    return inside;
}

CWaterMarkObject::CWaterMarkObject(Measure measure) : m_measure(std::move(measure))
{
    m_defined = true;
}

void CWaterMarkObject::SetParams(const WaterMarkParams& params)
{
    m_params = params;
    m_currentText = ComposeWaterMarkText(params);
    // Render again at the next draw, also when the new content cannot be
    // measured (it then shows nothing rather than the old content).
    m_renderedAngle = params.Angle - kPi;
    m_renderedZoom = -1.0f;

    const cv::Size content = m_measure(params, m_currentText, &m_source);
    if (content.width <= 0 || content.height <= 0)
        return;
    const int margin = params.Mode == 1 ? 0 : kTextMargin;
    const int w = content.width + margin, h = content.height + margin;
    // The box is first laid out upright around the area's centre: an area from 0 to 1000 and text
    // 180 wide give 200 with the margin, so left 400 and right 600.
    const int left = (params.Left + params.Right) / 2 - w / 2, top = (params.Top + params.Bottom) / 2 - h / 2;
    const int right = left + w, bottom = top + h;
    const auto at = [](int x, int y) { return cv::Point2f(static_cast<float>(x), static_cast<float>(y)); };
    // Clockwise from the top left; neighbouring entries must stay neighbouring corners, since
    // outline and hit test join them in this order.
    m_points = {at(left, top), at(right, top), at(right, bottom), at(left, bottom)};
    m_defined = true;
    TurnPoints(m_points, at((left + right) / 2, (top + bottom) / 2), params.Angle);
}

void CWaterMarkObject::GetParams(WaterMarkParams& out) const
{
    out = m_params;
    // A turned box has a larger bounding box with the same centre, so handing the record back to
    // SetParams puts the watermark in the same place, give or take rounding.
    const RECT box = GetRect();
    out.Left = box.left;
    out.Top = box.top;
    out.Right = box.right;
    out.Bottom = box.bottom;
}

void CWaterMarkObject::RenderWaterMark(float zoom)
{
    const float angle = m_params.Angle;
    // Compared with the last rendering, not the last call, so the steps of a slow turn add up
    // until they reach the tolerance. Mode 1 composes no text; SetParams resets the zoom for a new
    // picture.
    if (std::fabs(m_renderedZoom - zoom) < kRenderTolerance && std::fabs(m_renderedAngle - angle) < kRenderTolerance &&
        (m_params.Mode == 1 || m_currentText == m_renderedText))
        return;
    // The cache is emptied and its keys are stored before the early returns below. Content that
    // cannot be rendered therefore shows nothing and is not tried again at every draw.
    m_turnedPicture.release();
    m_turnedMask.release();
    m_scaledSize = cv::Size();
    m_windowStale = true;
    m_renderedZoom = zoom;
    m_renderedAngle = angle;
    m_renderedText = m_currentText;

    Square square;
    if (IsTextMode(m_params.Mode)) {
        const cv::Size text = m_measure(m_params, m_currentText, nullptr);
        square = SquareFor(text);
        if (text.width <= 0 || text.height <= 0 || square.side > kMaxWaterMarkSide || !FontsAvailable())
            return;
        // White text on black. Only the rows of the text's cell (with room
        // for glyphs that reach past it) can be inked, so only they are painted.
        const int room = text.height / 4 + 1;
        const cv::Rect band =
            cv::Rect(0, square.corner.y - room, square.side, text.height + 2 * room) &
            cv::Rect(0, 0, square.side, square.side);
        QImage line = TextImage(band.width, band.height);
        line.fill(Qt::black);
        {
            const QFont font = MakeWatermarkFont(m_params.Size);
            // The inner scope ends the painter before the image's bytes are read.
            QPainter painter(&line);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // drawText takes the baseline, so the ascent is added to the cell's top, expressed in
            // rows of the band.
            painter.drawText(QPointF(square.corner.x, square.corner.y - band.y + QFontMetricsF(font, &line).ascent()),
                             QString::fromStdWString(m_currentText));
        }
        const cv::Mat rgb(line.height(), line.width(), CV_8UC3, line.bits(), static_cast<size_t>(line.bytesPerLine()));
        cv::Mat grey = cv::Mat::zeros(square.side, square.side, CV_8UC1);
        cv::cvtColor(rgb, grey(band), cv::COLOR_RGB2GRAY);
        m_turnedMask = Turn(grey, angle);
    } else if (m_params.Mode == 1) {
        square = SquareFor(m_source.size());
        if (m_source.empty() || square.side > kMaxWaterMarkSide)
            return;
        const cv::Rect placed(square.corner, m_source.size());
        cv::Mat picture = cv::Mat::zeros(square.side, square.side, CV_8UC3);
        m_source.copyTo(picture(placed));
        // The picture's own black pixels look like the blank surroundings, so a separate mask
        // marks where it lies. Turning blends the mask's border to values below 255, which Draw
        // leaves out.
        cv::Mat shape = cv::Mat::zeros(square.side, square.side, CV_8UC1);
        shape(placed).setTo(255);
        m_turnedPicture = Turn(picture, angle);
        m_turnedMask = Turn(shape, angle);
    } else {
        return;
    }
    // The size a resize by the zoom would give.
    const int scaled = cvRound(square.side * static_cast<double>(zoom));
    if (scaled < 1)
        return;
    m_scaledSize = cv::Size(scaled, scaled);
    // Scaled pixels whose samples all fall on the shape's blank part stay 0:
    // only the part around the inked pixels is ever scaled.
    const cv::Rect inked = cv::boundingRect(m_turnedMask);
    // Interpolation spreads ink by about one source pixel, that is zoom scaled pixels. At zoom 2.5
    // the margin is 5, so ink at x 100 and 40 wide gives x 245 and width 110.
    const int margin = static_cast<int>(std::ceil(zoom)) + 2;
    const cv::Rect scaledInk(static_cast<int>(std::floor(inked.x * zoom)) - margin,
                             static_cast<int>(std::floor(inked.y * zoom)) - margin,
                             static_cast<int>(std::ceil(inked.width * zoom)) + 2 * margin,
                             static_cast<int>(std::ceil(inked.height * zoom)) + 2 * margin);
    m_inked = scaledInk & cv::Rect(cv::Point(), m_scaledSize);
}

void CWaterMarkObject::ScaleWindow(const cv::Rect& window)
{
    // Pixel centres mapped as a bilinear resize by the zoom maps them; only
    // the visible part is made, however large the zoom makes the shape.
    const double s = 1.0 / m_renderedZoom;
    // Column u samples the turned shape at (window.x + u + 0.5) / zoom - 0.5: with zoom 2 and
    // window.x 10, column 0 reads 4.75. The rendered zoom is used because m_scaledSize was worked
    // out from it.
    const cv::Matx23d toTurned(s, 0, (window.x + 0.5) * s - 0.5, 0, s, (window.y + 0.5) * s - 0.5);
    // The matrix already leads from output to source, so warpAffine must not invert it.
    const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
    cv::warpAffine(m_turnedMask, m_mask, toTurned, window.size(), flags, cv::BORDER_REPLICATE);
    if (!m_turnedPicture.empty())
        cv::warpAffine(m_turnedPicture, m_picture, toTurned, window.size(), flags, cv::BORDER_REPLICATE);
    m_window = window;
    m_windowStale = false;
}

void CWaterMarkObject::Draw(cv::Mat& canvas, const RECT& source, float zoom)
{
    const RECT b = PointsRect(m_points, zoom);
    if (b.Width() == 0 || b.Height() == 0)
        return;
    const double t = std::clamp(m_params.Transparency / 100.0, 0.0, 1.0);
    m_currentText = ComposeWaterMarkText(m_params);  // the preview clock runs
    RenderWaterMark(zoom);

    cv::Mat window = CanvasWindow(canvas, source);
    if (window.empty())
        return;
    if (!m_turnedMask.empty() && !m_scaledSize.empty()) {
        // The turned square is centred on the box and then moved into window coordinates: a box
        // from 400 to 600, a square of 300 and source.left 100 give x 250.
        const cv::Point at((b.left + b.right) / 2 - m_scaledSize.width / 2 - source.left,
                           (b.top + b.bottom) / 2 - m_scaledSize.height / 2 - source.top);
        const cv::Rect visible = (m_inked + at) & cv::Rect(0, 0, window.cols, window.rows);
        if (!visible.empty()) {
            const cv::Rect inShape = visible - at;
            // A watermark that neither moved within the view nor was rendered anew reuses the last
            // scaled part.
            if (m_windowStale || inShape != m_window)
                ScaleWindow(inShape);
            if (m_turnedPicture.empty()) {
                BlendWaterMarkText(window, m_mask, visible.tl(), m_params.Color, t);
            } else {
                for (int y = 0; y < visible.height; ++y) {
                    const uchar* m = m_mask.ptr<uchar>(y);
                    const uchar* p = m_picture.ptr<uchar>(y);
                    uchar* d = window.ptr<uchar>(visible.y + y) + 3 * visible.x;
                    for (int x = 0; x < visible.width; ++x) {
                        // Partly covered border pixels are mixed with the black around the
                        // picture, and taking them would draw a dark rim.
                        if (m[x] != 255)
                            continue;
                        for (int c = 0; c < 3; ++c)
                            d[3 * x + c] = static_cast<uchar>(p[3 * x + c] * (1.0 - t) + d[3 * x + c] * t + 0.5);
                    }
                }
            }
        }
    }
    if (m_selected)
        DrawGrips(canvas, source, zoom);
}

void CWaterMarkObject::DrawGrips(cv::Mat& canvas, const RECT& source, float zoom)
{
    if (!m_selected)
        return;
    m_grips.clear();
    QPolygon outline;
    for (const cv::Point2f& p : m_points) {
        m_grips.emplace_back(RoundHalfAway(p.x * zoom), RoundHalfAway(p.y * zoom));
        outline << QPoint(m_grips.back().x, m_grips.back().y);
    }
    CanvasPainter painter(canvas, source);
    if (!painter.isActive())
        return;
    painter->setPen(SolidPen(m_color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(outline);
    painter->setBrush(Qt::white);
    for (const cv::Point& g : m_grips)
        painter->drawEllipse(QRect(g.x - 5, g.y - 5, 10, 10));
}

bool CWaterMarkObject::OnLButtonDown(unsigned, int x, int y, float zoom)
{
    m_buttonDown = true;
    m_grips.clear();
    for (const cv::Point2f& p : m_points)
        m_grips.emplace_back(RoundHalfAway(p.x * zoom), RoundHalfAway(p.y * zoom));
    m_selected = false;
    for (const cv::Point& g : m_grips)
        if (NearGrip(g, x, y))
            m_selected = true;
    if (PointInPolygon(x, y, m_grips))
        m_selected = true;
    m_lastX = x;
    m_lastY = y;
    return m_selected;
}

void CWaterMarkObject::OnMouseMove(unsigned, int x, int y, float zoom)
{
    if (m_selected && !m_buttonDown) {
        // The hit is chosen while the button is up and stays fixed during the drag, so a corner
        // keeps turning the box even when the pointer leaves it.
        m_hit = HitAt(x, y, zoom, m_grips);
        if (m_hit != kHitNone)
            ShowCursor(CursorKind::SizeAll);
    }
    if (!m_defined)
        ShowCursor(CursorKind::Cross);
    if (m_buttonDown && m_selected) {
        MoveResize(m_points, zoom, m_lastX, m_lastY, x, y, m_hit);
        InvalidateGrown(zoom, MoveMargin(x, y, zoom));
    }
    m_lastX = x;
    m_lastY = y;
}

void CWaterMarkObject::OnLButtonUp(unsigned, int x, int y, float zoom)
{
    ReleasePlain(x, y, zoom);
}

void CWaterMarkObject::MoveResize(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY, int x, int y,
                                  int hit)
{
    if (points.empty())
        return;
    if (hit == kHitBody) {
        const cv::Point2f step(static_cast<float>(x - lastX) / zoom, static_cast<float>(y - lastY) / zoom);
        for (cv::Point2f& p : points)
            p += step;
        return;
    }
    if (hit < 0 || hit > 3)
        return;
    cv::Point2f c(0, 0);
    for (const cv::Point2f& p : points)
        c += p;
    c *= 1.0f / static_cast<float>(points.size());
    const cv::Point2f was(lastX / zoom - c.x, lastY / zoom - c.y), now(x / zoom - c.x, y / zoom - c.y);
    // The difference of the two directions as seen from the centre, so the distance does not
    // matter: from (100, 0) to (0, 100) is a quarter turn clockwise.
    const float swept = std::atan2(now.y, now.x) - std::atan2(was.y, was.x);
    // Angle turns the content and the points turn the outline, so both must change by the same
    // amount.
    m_params.Angle += swept;
    TurnPoints(points, c, swept);
}
