#include "imaging/formats/ImageWriters.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "foundation/FileHelpers.h"
#include "foundation/PathInfo.h"
#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/TgaWriter.h"
#include "imaging/formats/TiffWriter.h"

namespace {

// Lower-case extension of the file name (the part after the last '/'); empty
// when the name has no dot or ends in one.
std::string ExtensionOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

int SaveTiffPage(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi)
{
    CTiffWriter writer;
    writer.SetResolution(xDpi, yDpi);
    int result = status::kOk;
    if (!writer.Open(path, 1))
        result = status::kTiffFileNotCreated;
    if (!writer.WriteImage(path, image, colorMode))
        result = status::kTiffPageNotWritten;
    if (!writer.Close() && result == status::kOk)
        result = status::kTiffPageNotWritten;
    return result;
}

} // namespace

int SaveImageFile(const cv::Mat& image, const std::wstring& path, int colorMode, int xDpi, int yDpi, int quality)
{
    if (image.empty())
        return status::kEmptyImage;
    std::string narrow;
    if (int rc = ToAnsiPath(path, 260, narrow); rc != status::kOk)
        return rc;
    if (int rc = CreateFolders(narrow); rc != status::kOk)
        return rc;
    switch (CPathInfo(narrow).GetFileType()) {
    case 0: // jpg, jpeg
        return SaveJpegWithDpi(image, path, xDpi, yDpi, quality) ? status::kOk : status::kWriterFailed;
    case 1: // bmp
    case 2: // png
    case 3: // gif
    case 4: // tga
    case 5: // ras
        return SaveByExtension(path, image) ? status::kOk : status::kWriterFailed;
    case 7: // tif, tiff
        return SaveTiffPage(image, path, colorMode, xDpi, yDpi);
    default:
        return status::kUnsupportedType;
    }
}

bool SaveByExtension(const std::wstring& path, cv::Mat image)
{
    std::string narrow;
    if (path.empty() || image.empty() || ToAnsiPath(path, 260, narrow) != status::kOk)
        return false;
    const std::string ext = ExtensionOf(narrow);
    if (ext.empty() || ext == "gif") // OpenCV has no GIF encoder
        return false;
    if (ext == "tga")
        return SaveTga(narrow, image);
    std::vector<unsigned char> bytes;
    try {
        if (!cv::imencode("." + ext, image, bytes))
            return false;
    } catch (...) {
        return false;
    }
    return bytes.size() <= INT_MAX &&
           WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), narrow) == status::kOk;
}

cv::Mat LoadImageFileToMat(const std::wstring& path)
{
    std::string narrow;
    if (path.empty() || ToAnsiPath(path, 260, narrow) != status::kOk || !FileExists(narrow))
        return {};
    try {
        return cv::imread(narrow, cv::IMREAD_COLOR);
    } catch (...) {
        return {};
    }
}
