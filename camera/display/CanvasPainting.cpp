#include "camera/display/CanvasPainting.h"

#include <algorithm>

QImage WrapCanvas(cv::Mat& canvas)
{
    if (canvas.empty() || canvas.type() != CV_8UC3)
        return QImage();
    return QImage(canvas.data, canvas.cols, canvas.rows, static_cast<qsizetype>(canvas.step),
                  QImage::Format_BGR888);
}

QColor ToQColor(COLORREF color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QRect OutlineRect(const RECT& r)
{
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
