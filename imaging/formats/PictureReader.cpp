#include "imaging/formats/PictureReader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/BmpReader.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/SunRaster.h"

namespace {

// Qt refuses a picture whose pixels need more memory than its allocation
// limit. So that only our pixel cap decides, the limit is what the largest
// accepted picture needs in Qt's widest format (16-bit RGBA, 8 bytes a pixel).
constexpr int kQtAllocationLimitMb = static_cast<int>((kMaxPicturePixels * 8 + (1 << 20) - 1) >> 20);
// libtiff's own buffers stay within what the largest accepted picture needs
// as 32-bit pixels, the form its RGBA reader gives.
constexpr tmsize_t kTiffAllocationLimit = kMaxPicturePixels * 4;

enum class Kind { Jpeg, Tiff, SunRaster, Other };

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

bool ReadWhole(int fd, std::vector<unsigned char>& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Qt's readers, with the cap checked on the size the header declares.
cv::Mat ReadWithQt(const std::string& path, std::string* error)
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kQtAllocationLimitMb); });
    QImageReader reader(QFile::decodeName(path.c_str()));
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize declared = reader.size(); // from the header; nothing decoded yet
    const QByteArray format = reader.format().toUpper();
    if (declared.isValid() && !FitsPictureCap(format.constData(), declared.width(), declared.height(), error))
        return {};
    QImage picture;
    if (!reader.read(&picture))
        return Refuse(error, reader.errorString().toStdString());
    // A reader that could not tell the size beforehand was held to Qt's
    // allocation limit; the cap still applies.
    if (!FitsPictureCap(format.constData(), picture.width(), picture.height(), error))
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

// Our decoder goes straight to blue-green-red with the cap; Qt reads the EXIF
// orientation, and decodes what ours does not take (CMYK, damaged data).
cv::Mat ReadJpeg(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error)
{
    const cv::Mat image = DecodeJpegToMat(bytes.data(), bytes.size());
    if (image.empty())
        return ReadWithQt(path, error);
    QImageReader reader(QFile::decodeName(path.c_str()), "jpeg");
    return Upright(image, reader.transformation());
}

int RecordTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* text = static_cast<std::string*>(userData);
    if (text->empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        *text = std::string("TIFF: ") + (module ? module : "") + (module ? ": " : "") + message;
    }
    return 1; // handled: nothing goes to standard error
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The first page through libtiff's RGBA reader, which takes every colour
// model, bit depth and compression libtiff knows and turns the page upright.
cv::Mat ReadTiff(const std::string& path, std::string* error)
{
    std::string tiffError;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return Refuse(error, "TIFF: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, RecordTiffError, &tiffError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffAllocationLimit);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "r", options), TIFFClose);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return Refuse(error, tiffError.empty() ? "TIFF: the file cannot be opened" : tiffError);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return Refuse(error, "TIFF: no pixels");
    if (!FitsPictureCap("TIFF", width, height, error))
        return {};

    std::vector<std::uint32_t> rgba(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 1))
        return Refuse(error, tiffError.empty() ? "TIFF: the page cannot be read" : tiffError);
    const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    cv::Mat image(static_cast<int>(height), static_cast<int>(width), grey ? CV_8UC1 : CV_8UC3);
    const std::uint32_t* px = rgba.data();
    for (int y = 0; y < image.rows; ++y) {
        unsigned char* dst = image.ptr<unsigned char>(y);
        for (int x = 0; x < image.cols; ++x, ++px) {
            if (grey) {
                dst[x] = static_cast<unsigned char>(TIFFGetR(*px));
                continue;
            }
            dst[3 * x] = static_cast<unsigned char>(TIFFGetB(*px));
            dst[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(*px));
            dst[3 * x + 2] = static_cast<unsigned char>(TIFFGetR(*px));
        }
    }
    return image;
}

cv::Mat ReadOpenFile(const std::string& path, int fd, std::int64_t size, std::string* why)
{
    unsigned char head[4] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const Kind kind = KindOf(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (kind == Kind::Jpeg || kind == Kind::SunRaster) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        if (!ReadWhole(fd, bytes))
            return Refuse(why, std::strerror(errno));
        return kind == Kind::Jpeg ? ReadJpeg(path, bytes, why)
                                  : DecodeSunRaster(bytes.data(), bytes.size(), why);
    }
    if (kind == Kind::Tiff)
        return ReadTiff(path, why);
    cv::Mat image;
    std::string bmpError;
    switch (ReadPlainBmp(fd, size, image, bmpError)) {
    case PlainBmp::Read:
        return image;
    case PlainBmp::Refused:
        return Refuse(why, bmpError);
    case PlainBmp::NotPlain:
        break;
    }
    return ReadWithQt(path, why);
}

} // namespace

bool FitsPictureCap(const char* format, long long width, long long height, std::string* error)
{
    if (width * height <= kMaxPicturePixels)
        return true;
    if (error)
        *error = std::string(format) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is more than the " + std::to_string(kMaxPicturePixels) + " accepted";
    return false;
}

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
    cv::Mat image = ReadPictureFile(narrow, error);
    if (!image.empty() && image.channels() == 1)
        cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    return image;
}
