#include "imaging/formats/ImageToMat.h"

#include <cstring>

#include <QImage>

cv::Mat CImageToMat(const QImage& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    if (picture.isNull() || width <= 0 || height <= 0)
        return {};
    cv::Mat image;
    switch (picture.depth()) {
    case 24: {
        // Blue-green-red bytes are copied; red-green-blue ones are turned round.
        const bool rgb = picture.format() == QImage::Format_RGB888;
        if (!rgb && picture.format() != QImage::Format_BGR888)
            return {};
        image.create(height, width, CV_8UC3);
        for (int y = 0; y < height; ++y) {
            const uchar* src = picture.constScanLine(y);
            uchar* dst = image.ptr<uchar>(y);
            if (!rgb) {
                std::memcpy(dst, src, static_cast<size_t>(width) * 3);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        return image;
    }
    case 8:
        image.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.ptr<uchar>(y), picture.constScanLine(y), static_cast<size_t>(width));
        return image;
    case 1: {
        const bool lsbFirst = picture.format() == QImage::Format_MonoLSB;
        image.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
            const uchar* src = picture.constScanLine(y);
            uchar* dst = image.ptr<uchar>(y);
            for (int x = 0; x < width; ++x) {
                const int bit = lsbFirst ? (src[x >> 3] >> (x & 7)) & 1 : (src[x >> 3] >> (7 - (x & 7))) & 1;
                dst[x] = bit ? 255 : 0;
            }
        }
        return image;
    }
    default:
        return {};
    }
}
