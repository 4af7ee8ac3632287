#pragma once
// Drawing on the objects' BGR canvases with QPainter, with the pixel
// coverage of the window-system calls the objects were designed with. Used by
// the overlay objects only.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

// A QImage over the canvas's own bytes (8-bit BGR); painting on it paints the
// canvas. Null for any other kind of picture.
QImage WrapCanvas(cv::Mat& canvas);

// Copies a BGR canvas into out as 32-bit RGB, the format windows are drawn
// in, reusing out's pixels when the size holds. Drawing a BGR picture makes
// Qt convert it, spread over its worker threads, so a paint could wait for
// workers busy elsewhere (OpenCV's conversion would spread it as well); this
// copy runs on the calling thread alone. False
// for an empty or non-BGR canvas.
bool CopyToScreenImage(const cv::Mat& canvas, QImage& out);

QColor ToQColor(COLORREF color);

// The outline of a window rectangle: its lines run through left..right - 1
// and top..bottom - 1, as a rectangle call covers them.
QRect OutlineRect(const RECT& r);

// A solid pen; wider than one pixel with round ends and joins.
QPen SolidPen(COLORREF color, int width);

// The part of canvas an object may draw on for the source rectangle: its
// size, cut to the canvas.
cv::Mat CanvasWindow(cv::Mat& canvas, const RECT& source);

// A painter on the part of canvas an object may draw on for the source
// rectangle, with canvas pixel (source.left, source.top) at its origin.
// Inactive when there is nothing to paint on.
class CanvasPainter {
public:
    CanvasPainter(cv::Mat& canvas, const RECT& source);
    bool isActive() const { return m_painter.isActive(); }
    QPainter* operator->() { return &m_painter; }

private:
    cv::Mat m_window;
    QImage m_image;
    QPainter m_painter;
};
