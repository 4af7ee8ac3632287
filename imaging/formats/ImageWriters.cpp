/*
 * Saves an image in the format its file name calls for. SaveImageFile is the full route: it
 * converts the path, creates the folders, and sends JPEG and TIFF to writers that take resolution,
 * leaving the other known types to SaveByExtension. That function can also be called directly and
 * returns only success or failure, while SaveImageFile returns status codes. The optional
 * WriteFailure is passed down so that the step that fails can record the cause.
 */
#include "imaging/formats/ImageWriters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "foundation/FileHelpers.h"
#include "foundation/PathInfo.h"
#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/SunRaster.h"
#include "imaging/formats/TgaWriter.h"
#include "imaging/formats/TiffWriter.h"
#include "platform/WriteFailure.h"

namespace {

// Qt's PNG writer turns the quality into the zlib level, higher meaning less
// compression; 80 gives level 1, the fast level OpenCV wrote at.
constexpr int kPngQuality = 80;

// Lower-case extension of the file name (the part after the last '/'); empty
// when the name has no dot or ends in one.
std::string ExtensionOf(const std::string& path)
{
    // The folders are cut off first, so a dot in a folder name is not taken for an extension:
    // "a.b/page" gives none, "a.b/page.v2.PNG" gives "png".
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    // Taking the character as unsigned matters for non-ASCII names, as tolower is undefined for
    // negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// PNG or BMP through Qt's writer, encoded in memory and then written whole.
bool SaveWithQt(const std::string& path, const cv::Mat& image, const char* format, platform::WriteFailure* why)
{
    const QImage picture = MatToPicture(image);
    // MatToPicture gives a null picture for anything but 8-bit images of one or three channels, so
    // those fail before a file is touched.
    if (picture.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (std::string_view(format) == "png")
        writer.setQuality(kPngQuality);
    // WriteWholeFile is given the length as an int, so a larger encoding is turned down before the
    // cast.
    if (!writer.write(picture) || bytes.size() > INT_MAX)
        return false;
    return WriteWholeFile(bytes.constData(), static_cast<int>(bytes.size()), path, why) == status::kOk;
}

int SaveTiffPage(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi,
                 platform::WriteFailure* why)
{
    CTiffWriter writer;
    writer.SetResolution(xDpi, yDpi);
    int result = status::kOk;
    if (!writer.Open(path, 1))
        result = status::kTiffFileNotCreated;
    if (!writer.WriteImage(path, image, colorMode))
        result = status::kTiffPageNotWritten;
    // Closing can fail even after the page was accepted, so it counts as a failed page. An earlier
    // error code is kept.
    if (!writer.Close() && result == status::kOk)
        result = status::kTiffPageNotWritten;
    if (result != status::kOk)
        platform::NoteFailure(why, writer.Failure());
    return result;
}

} // namespace

int SaveImageFile(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi, int quality,
                  platform::WriteFailure* why)
{
    if (image.empty())
        return status::kEmptyImage;
    std::string narrow;
    if (int rc = ToAnsiPath(path, 260, narrow); rc != status::kOk) {
        // Only an over-long path has a matching errno; other conversion failures are told by the
        // return code alone.
        if (rc == status::kBufferTooSmall)
            platform::NoteErrno(why, ENAMETOOLONG);
        return rc;
    }
    if (int rc = CreateFolders(narrow); rc != status::kOk) {
        // errno is read directly after CreateFolders, before another call can change it. A path
        // that is too long gets its own value instead.
        platform::NoteErrno(why, rc == status::kPathTooLong ? ENAMETOOLONG : errno);
        return rc;
    }
    switch (CPathInfo(narrow).GetFileType()) {
    case 0: // jpg, jpeg
        // JPEG takes the original wide path along with resolution and quality; quality is used for
        // no other type here.
        return SaveJpegWithDpi(image, path, xDpi, yDpi, quality, nullptr, why) ? status::kOk : status::kWriterFailed;
    case 1: // bmp
    case 2: // png
    case 3: // gif
    case 4: // tga
    case 5: // ras
        // Resolution, quality and colour mode are not passed on for these types. A gif ends as
        // kWriterFailed, not kUnsupportedType, because SaveByExtension returns false for it.
        return SaveByExtension(path, image, why) ? status::kOk : status::kWriterFailed;
    case 7: // tif, tiff
        return SaveTiffPage(image, path, colorMode, xDpi, yDpi, why);
    default:
        return status::kUnsupportedType;
    }
}

// The image is taken by value, which copies the matrix header and shares the pixels.
bool SaveByExtension(const std::wstring& path, cv::Mat image, platform::WriteFailure* why)
{
    std::string narrow;
    if (path.empty() || image.empty() || ToAnsiPath(path, 260, narrow) != status::kOk)
        return false;
    // The choice rests on the lower-cased extension, not on the type number used in SaveImageFile,
    // so "PAGE.TGA" and "page.tga" take the same branch.
    const std::string ext = ExtensionOf(narrow);
    if (ext == "tga")
        return SaveTga(narrow, image, why);
    if (ext == "ras")
        return SaveSunRaster(narrow, image, why);
    if (ext == "png" || ext == "bmp")
        return SaveWithQt(narrow, image, ext.c_str(), why);
    return false; // gif included: there is no encoder for it here
}
