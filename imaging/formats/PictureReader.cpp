#include "imaging/formats/PictureReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <climits>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/BmpReader.h"
#include "imaging/formats/GifReader.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PngReader.h"
#include "imaging/formats/PnmHeader.h"
#include "imaging/formats/ReadAt.h"
#include "imaging/formats/SunRaster.h"
#include "imaging/formats/TiffReader.h"
#include "platform/MemoryTuning.h"

namespace {

// Qt refuses a picture whose pixels need more memory than its allocation
// limit: here what the largest accepted picture needs in the widest 8-bit
// form Qt reads into (32-bit pixels). Qt's readers are left only the kinds
// whose size is checked first (BMP and PNM), so this is the last guard.
constexpr int kQtAllocationLimitMb = static_cast<int>((kMaxPicturePixels * 4 + (1 << 20) - 1) >> 20);
// What a JPEG file may hold beyond the size of its picture's samples and
// still go into a document as it stands: metadata, thumbnails, a colour
// profile.
constexpr std::int64_t kEmbeddedJpegSlack = 16 << 20;
// Enough of the file to tell its kind and read a PNM header.
constexpr std::size_t kHeadBytes = 4096;

enum class Kind { Jpeg, Tiff, SunRaster, Png, Gif, Bmp, Pnm, Other };

Kind KindOf(const unsigned char* head, std::size_t size)
{
    auto starts = [&](std::initializer_list<unsigned char> magic) {
        return size >= magic.size() && std::equal(magic.begin(), magic.end(), head);
    };
    if (starts({0xFF, 0xD8, 0xFF}))
        return Kind::Jpeg;
    // Classic and big TIFF, either byte order.
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43}))
        return Kind::Tiff;
    if (starts({0x59, 0xA6, 0x6A, 0x95}))
        return Kind::SunRaster;
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return Kind::Png;
    if (starts({'G', 'I', 'F', '8'}))
        return Kind::Gif;
    if (starts({'B', 'M'}))
        return Kind::Bmp;
    if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return Kind::Pnm;
    return Kind::Other;
}

cv::Mat Refuse(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return {};
}

struct OpenFile {
    int fd;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Qt's reader of the named format, for a file whose declared size has been
// checked already.
cv::Mat ReadWithQt(const std::string& path, const char* format, std::string* error)
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kQtAllocationLimitMb); });
    QImageReader reader(QFile::decodeName(path.c_str()), format);
    reader.setDecideFormatFromContent(false);
    QImage picture;
    if (!reader.read(&picture))
        return Refuse(error, QByteArray(format).toUpper().toStdString() + ": " + reader.errorString().toStdString());
    if (!FitsPictureCap(QByteArray(format).toUpper().constData(), picture.width(), picture.height(), error))
        return {};
    return PictureToMat(picture);
}

// The decoded picture turned as its EXIF orientation says, in Qt's order:
// mirror and flip first, then a quarter turn clockwise.
cv::Mat Upright(const cv::Mat& image, QImageIOHandler::Transformations turn)
{
    const bool mirror = turn & QImageIOHandler::TransformationMirror;
    const bool flip = turn & QImageIOHandler::TransformationFlip;
    cv::Mat out = image;
    if (mirror || flip)
        cv::flip(image, out, mirror && flip ? -1 : (mirror ? 1 : 0));
    if (turn & QImageIOHandler::TransformationRotate90) {
        cv::Mat turned;
        cv::rotate(out, turned, cv::ROTATE_90_CLOCKWISE);
        return turned;
    }
    return out;
}

// Our decoder, bounded in pixels, scans and memory, reading only what it
// decodes; Qt reads only the EXIF orientation from the header.
cv::Mat ReadJpeg(const std::string& path, int fd, std::string* error)
{
    const cv::Mat image = ReadJpegPicture(fd, error);
    if (image.empty())
        return {};
    QImageReader reader(QFile::decodeName(path.c_str()), "jpeg");
    return Upright(image, reader.transformation());
}

const char* PnmFormat(unsigned char type)
{
    return type == '1' || type == '4' ? "pbm" : type == '2' || type == '5' ? "pgm" : "ppm";
}

cv::Mat ReadOpenFile(const std::string& path, int fd, std::int64_t size, std::string* why)
{
    unsigned char head[kHeadBytes] = {};
    ssize_t got = 0;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    const std::size_t headSize = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::string error;
    switch (KindOf(head, headSize)) {
    case Kind::Jpeg:
        return ReadJpeg(path, fd, why);
    case Kind::SunRaster:
        return ReadSunRaster(fd, static_cast<std::uint64_t>(size), why);
    case Kind::Tiff:
        return ReadTiff(path, why);
    case Kind::Png: {
        cv::Mat image = ReadPng(fd, error);
        return image.empty() ? Refuse(why, error) : image;
    }
    case Kind::Gif: {
        cv::Mat image = ReadGif(fd, error);
        return image.empty() ? Refuse(why, error) : image;
    }
    case Kind::Bmp: {
        cv::Mat image;
        switch (ReadPlainBmp(fd, size, image, error)) {
        case PlainBmp::Read:
            return image;
        case PlainBmp::Refused:
            return Refuse(why, error);
        case PlainBmp::NotPlain:
            break;
        }
        if (!CheckBmpSize(fd, size, error))
            return Refuse(why, error);
        return ReadWithQt(path, "bmp", why);
    }
    case Kind::Pnm:
        if (!CheckPnmSize(head, headSize, size, error))
            return Refuse(why, error);
        return ReadWithQt(path, PnmFormat(head[1]), why);
    case Kind::Other:
        break;
    }
    return Refuse(why, "not a kind of picture read here");
}

} // namespace

cv::Mat ReadPictureFile(const std::string& path, std::string* error)
{
    std::string why;
    cv::Mat image;
    const OpenFile file{path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        why = path.empty() ? "no file named" : std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a file";
    } else {
        try {
            image = ReadOpenFile(path, file.fd, st.st_size, &why);
        } catch (const std::exception& e) {
            image.release();
            why = e.what(); // typically no memory for a large picture
        }
    }
    if (image.empty() && error)
        *error = path + ": " + (why.empty() ? "cannot be read" : why);
    return image;
}

bool IsEmbeddableJpegFile(const std::string& path)
{
    const OpenFile file{path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    unsigned char head[3] = {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !ReadAllAt(file.fd, head, sizeof head, 0) || KindOf(head, sizeof head) != Kind::Jpeg)
        return false;
    JpegFileHeader header;
    if (!ReadJpegFileHeader(file.fd, header) || (header.components != 1 && header.components != 3) ||
        header.arithmetic)
        return false;
    const auto pictureBytes = static_cast<std::int64_t>(header.width) * header.height * header.components;
    // Its scans as the decoder would take them: the document's reader meets
    // the same work.
    return st.st_size <= kEmbeddedJpegSlack + pictureBytes && JpegScansFit(file.fd);
}

QImage LoadPictureFile(const std::wstring& path)
{
    std::string narrow;
    if (path.empty() || ToAnsiPath(path, PATH_MAX, narrow) != status::kOk)
        return {};
    return MatToPicture(ReadPictureFile(narrow));
}

cv::Mat LoadImageFileToMat(const std::wstring& path, std::string* error)
{
    std::string narrow;
    if (path.empty() || ToAnsiPath(path, 260, narrow) != status::kOk)
        return Refuse(error, "the path cannot be used");
    const cv::Mat image = ReadPictureFile(narrow, error);
    if (image.empty() || image.channels() == 3)
        return image;
    cv::Mat bgr(image.size(), CV_8UC3);
    platform::PreferHugePages(bgr.data, bgr.total() * 3);
    cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}
