#pragma once
#include <QRect>
#include <QSize>

// Where a picture goes on the printed page, in printer pixels, from the top
// left of the printable area:
// - original size: the picture's physical size from its own resolution
//   (imageDpiX/Y, at least 1) at the printer's resolution;
// - otherwise fitted into the area with its aspect kept.
QRect PrintDestination(const QRect& area, QSize picture, bool originalSize, int printerDpiX, int printerDpiY,
                       int imageDpiX, int imageDpiY);
