#include "imaging/ui/PictureFile.h"

#include <QImageReader>
#include <QString>

#include "imaging/formats/ImageWriters.h"

QImage LoadPictureFile(const std::wstring& path)
{
    if (path.empty())
        return {};
    QImageReader reader(QString::fromStdWString(path));
    QImage image = reader.read();
    if (!image.isNull())
        return image;

    // Qt has no TIFF reader without extra plugins; the program's loader has.
    const cv::Mat bgr = LoadImageFileToMat(path);
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {};
    return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888).copy();
}
