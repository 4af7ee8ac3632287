#include "imaging/formats/ImageToMat.h"

#include <cstring>

#include <QImage>
#include <opencv2/imgproc.hpp>

#include "platform/MemoryTuning.h"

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

cv::Mat PictureToMat(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage::Format format = picture.format();
    // Palette pictures (run-length BMP files, for one) through their table
    // straight into the image, without a full-colour copy between.
    if (format == QImage::Format_Indexed8) {
        ColourTable table;
        const QList<QRgb> colours = picture.colorTable();
        for (int i = 0; i < colours.size() && i < 256; ++i)
            table.Set(i, static_cast<unsigned char>(qBlue(colours[i])), static_cast<unsigned char>(qGreen(colours[i])),
                      static_cast<unsigned char>(qRed(colours[i])));
        cv::Mat image(picture.height(), picture.width(), table.grey ? CV_8UC1 : CV_8UC3);
        platform::PreferHugePages(image.data, image.step[0] * static_cast<size_t>(image.rows));
        for (int y = 0; y < image.rows; ++y)
            table.Expand(picture.constScanLine(y), image.cols, image.ptr<uchar>(y));
        return image;
    }
    // isGrayscale() reads the colour table only at 8 bits and below; a deeper
    // picture is grey only in a grey format.
    const bool grey = picture.depth() <= 8 ? picture.isGrayscale() : format == QImage::Format_Grayscale16;
    if (grey)
        return CImageToMat(format == QImage::Format_Grayscale8 ? picture
                                                                : picture.convertToFormat(QImage::Format_Grayscale8));
    const bool direct = format == QImage::Format_BGR888 || format == QImage::Format_RGB888;
    if (direct)
        return CImageToMat(picture);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // What Qt's readers give for colour files: 32-bit pixels stored blue,
    // green, red, alpha. Qt converts large pictures on its own thread pool,
    // whose locks ThreadSanitizer cannot see; the imaging code converts with
    // OpenCV everywhere else.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        const cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, const_cast<uchar*>(picture.constBits()),
                           static_cast<size_t>(picture.bytesPerLine()));
        cv::Mat bgr(bgra.size(), CV_8UC3);
        platform::PreferHugePages(bgr.data, bgr.step[0] * static_cast<size_t>(bgr.rows));
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
#endif
    return CImageToMat(picture.convertToFormat(QImage::Format_BGR888));
}

QImage MatToPicture(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return {};
    // The picture holds a reference to the pixels and drops it when it goes;
    // the pointer is const, so drawing on the picture copies it first.
    auto* keep = new cv::Mat(image);
    return QImage(static_cast<const uchar*>(keep->data), keep->cols, keep->rows,
                  static_cast<qsizetype>(keep->step[0]),
                  keep->channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888,
                  [](void* mat) { delete static_cast<cv::Mat*>(mat); }, keep);
}

void ColourTable::Set(int index, unsigned char blue, unsigned char green, unsigned char red)
{
    colours[static_cast<size_t>(index)] = cv::Vec3b(blue, green, red);
    grey = grey && blue == green && green == red;
}

void ColourTable::Expand(const unsigned char* indices, int width, unsigned char* out) const
{
    if (grey) {
        for (int x = 0; x < width; ++x)
            out[x] = colours[indices[x]][0];
        return;
    }
    for (int x = 0; x < width; ++x)
        std::memcpy(out + 3 * x, colours[indices[x]].val, 3);
}
