/*
 * Computes the target rectangle for a printed picture, either from its physical size or by fitting
 * it into the area.
 */
#include "imaging/ui/PrintPlacement.h"

#include <algorithm>
#include <cstdint>

QRect PrintDestination(const QRect& area, QSize picture, bool originalSize, int printerDpiX, int printerDpiY,
                       int imageDpiX, int imageDpiY)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1)
        return {};
    if (originalSize) {
        // Multiplied in 64 bits before dividing, which keeps precision and avoids int overflow:
        // 1000 pixels at 200 dpi on a 600 dpi printer give 600 * 1000 / 200 = 3000.
        const std::int64_t width = static_cast<std::int64_t>(printerDpiX) * w / std::max(imageDpiX, 1);
        const std::int64_t height = static_cast<std::int64_t>(printerDpiY) * h / std::max(imageDpiY, 1);
        return QRect(area.left(), area.top(), static_cast<int>(width), static_cast<int>(height));
    }
    // The smaller ratio wins so neither side overflows: a 1600 x 1700 picture in a 4800 x 6800
    // area has ratios 3 and 4, and becomes 4800 x 5100.
    const float s = std::min(static_cast<float>(area.width()) / w, static_cast<float>(area.height()) / h);
    const int right = static_cast<int>(area.left() + w * s);
    const int bottom = static_cast<int>(area.top() + h * s);
    return QRect(QPoint(area.left(), area.top()), QSize(right - area.left(), bottom - area.top()));
}
