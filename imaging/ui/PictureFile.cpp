#include "imaging/ui/PictureFile.h"

#include <QImageReader>
#include <QString>
#include <opencv2/imgcodecs.hpp>

#include "platform/TextCodec.h"

QImage LoadPictureFile(const std::wstring& path)
{
    if (path.empty())
        return {};
    QImageReader reader(QString::fromStdWString(path));
    QImage image = reader.read();
    if (!image.isNull())
        return image;

    // Qt has no TIFF reader without extra plugins; OpenCV has.
    try {
        const cv::Mat bgr = cv::imread(platform::WideToUtf8(path), cv::IMREAD_COLOR);
        if (bgr.empty() || bgr.type() != CV_8UC3)
            return {};
        return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888)
            .copy();
    } catch (const cv::Exception&) {
        return {};
    }
}
