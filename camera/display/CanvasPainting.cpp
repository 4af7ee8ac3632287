/*
 * Bridges cv::Mat canvases and QPainter without copying: a canvas is cut to the drawable window,
 * wrapped as a QImage over the same bytes and painted on directly. The borrowed bytes have to
 * outlive each wrapping image. One function does copy, turning a BGR canvas into the 32-bit
 * picture shown on screen.
 */
#include "camera/display/CanvasPainting.h"

#include <algorithm>

QImage WrapCanvas(cv::Mat& canvas)
{
    if (canvas.empty() || canvas.type() != CV_8UC3)
        return QImage();
    // The step is passed along because a canvas cut from a wider one has rows that do not follow
    // each other directly in memory.
    return QImage(canvas.data, canvas.cols, canvas.rows, static_cast<qsizetype>(canvas.step),
                  QImage::Format_BGR888);
}

bool CopyToScreenImage(const cv::Mat& canvas, QImage& out)
{
    if (canvas.empty() || canvas.type() != CV_8UC3)
        return false;
    if (out.width() != canvas.cols || out.height() != canvas.rows || out.format() != QImage::Format_RGB32)
        out = QImage(canvas.cols, canvas.rows, QImage::Format_RGB32);
    if (out.isNull())
        return false;
    for (int y = 0; y < canvas.rows; ++y) {
        const uint8_t* in = canvas.ptr<uint8_t>(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < canvas.cols; ++x, in += 3)
            line[x] = 0xFF000000u | (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0];
    }
    return true;
}

QColor ToQColor(COLORREF color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QRect OutlineRect(const RECT& r)
{
    // QPainter draws an outline one pixel beyond the QRect's size, hence the minus one: left 10
    // and right 20 give width 9, and the lines cover 10 to 19.
    return QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
}

QPen SolidPen(COLORREF color, int width)
{
    QPen pen(ToQColor(color), std::max(width, 1), Qt::SolidLine);
    if (width > 1) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

cv::Mat CanvasWindow(cv::Mat& canvas, const RECT& source)
{
    const int w = std::min(source.Width(), canvas.cols), h = std::min(source.Height(), canvas.rows);
    if (w < 1 || h < 1)
        return cv::Mat();
    // The cut shares the canvas's pixels, so painting on it changes the canvas.
    return canvas(cv::Rect(0, 0, w, h));
}

CanvasPainter::CanvasPainter(cv::Mat& canvas, const RECT& source)
    : m_window(CanvasWindow(canvas, source)), m_image(WrapCanvas(m_window))
{
    if (m_image.isNull())
        return;
    m_painter.begin(&m_image);
    m_painter.translate(-source.left, -source.top);
}
