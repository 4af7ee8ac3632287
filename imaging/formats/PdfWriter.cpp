#include "imaging/formats/PdfWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <hpdf.h>

#include "foundation/FileHelpers.h"
#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PictureReader.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteFailure.h"

namespace {

constexpr size_t kMaxPdfPath = 560;
// Quality of JPEG data made for images that are not JPEG files.
constexpr int kReencodeQuality = 75;

// The first library error of one document. It is handed to the library as the
// error callback's user data, so every document has its own.
struct PdfErrorRecord {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void PdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData)
{
    std::printf("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo),
                static_cast<unsigned>(detailNo));
    auto* record = static_cast<PdfErrorRecord*>(userData);
    if (record && record->error == HPDF_OK) {
        record->error = errorNo;
        record->detail = detailNo;
    }
}

bool ReadImageFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    const std::int64_t size = FileSize(path);
    if (size <= 0 || size > INT_MAX)
        return false;
    bytes.resize(static_cast<size_t>(size));
    int read = 0;
    if (ReadWholeFile(bytes.data(), static_cast<int>(size), path, &read) != status::kOk)
        return false;
    bytes.resize(static_cast<size_t>(read));
    return true;
}

// One point per pixel, unless a side falls outside what the library takes:
// then the whole page is scaled, keeping the aspect ratio as far as the
// limits allow.
std::pair<float, float> PageSizeFor(unsigned width, unsigned height)
{
    const double longSide = std::max(width, height);
    const double shortSide = std::min(width, height);
    if (shortSide == 0)
        return {0.0f, 0.0f};
    double scale = 1.0;
    if (longSide > kMaxPdfPageSide)
        scale = kMaxPdfPageSide / longSide;
    if (shortSide * scale < kMinPdfPageSide)
        scale = kMinPdfPageSide / shortSide;
    auto fit = [scale](unsigned side) {
        return std::clamp(static_cast<float>(side * scale), kMinPdfPageSide, kMaxPdfPageSide);
    };
    return {fit(width), fit(height)};
}

// Bytes handed from the library's saved document to the file at a time.
constexpr HPDF_UINT32 kCopyBlock = 64 * 1024;

bool WriteAll(int fd, const HPDF_BYTE* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a write that takes nothing: no room
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One document under construction. Every library result is checked; the
// first error ends the document.
class PdfDocument {
public:
    PdfDocument() : m_doc(HPDF_New(PdfErrorHandler, &m_record)) {}
    ~PdfDocument()
    {
        if (m_doc)
            HPDF_Free(m_doc);
    }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool Begin()
    {
        if (!m_doc) {
            std::printf("error: cannot create PdfDoc object\n");
            return false;
        }
        if (HPDF_SetPageMode(m_doc, HPDF_PAGE_MODE_USE_NONE) != HPDF_OK)
            return false;
        // A library built without compression refuses this; the streams then
        // stay as they are, which is fine.
        if (HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL) != HPDF_OK)
            ClearError();
        return Ok();
    }

    // A JPEG file goes in as it stands once the loader has taken its header
    // and its scans are within what the decoder takes (a reader meets them);
    // any other file, and a JPEG the loader or the library would not take as
    // it stands, is decoded and encoded again.
    bool AddImagePage(const std::string& path, platform::WriteFailure* why)
    {
        HPDF_Image image = nullptr;
        if (IsEmbeddableJpegFile(path)) {
            std::vector<unsigned char> bytes;
            if (!ReadImageFile(path, bytes)) {
                std::printf("ERROR: cannot read image %s\n", path.c_str());
                return false;
            }
            image = HPDF_LoadJpegImageFromMem(m_doc, bytes.data(), static_cast<HPDF_UINT>(bytes.size()));
            if (!image || !Ok())
                ClearError(); // re-encoded below
        }
        if (!image)
            image = LoadReencoded(path, why);
        if (!image || !Ok())
            return false;

        const auto [width, height] = PageSizeFor(HPDF_Image_GetWidth(image), HPDF_Image_GetHeight(image));
        HPDF_Page page = HPDF_AddPage(m_doc);
        return page && HPDF_Page_SetWidth(page, width) == HPDF_OK && HPDF_Page_SetHeight(page, height) == HPDF_OK &&
               HPDF_Page_DrawImage(page, image, 0, 0, width, height) == HPDF_OK && Ok();
    }

    // The library saves the document into its memory and the bytes are
    // written here: its own file writing neither checks the close, where the
    // last buffered bytes reach the disk, nor keeps why a write failed.
    bool Save(const std::string& pdfPath, platform::WriteFailure* why)
    {
        if (HPDF_SaveToStream(m_doc) != HPDF_OK || !Ok())
            return false;
        CReplacingFile file(pdfPath);
        if (!file.Create()) {
            platform::NoteErrno(why, errno);
            return false;
        }
        const int fd = open(file.WritePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            platform::NoteErrno(why, errno);
            return false;
        }
        bool ok = CopySavedDocument(fd, why);
        if (close(fd) != 0 && ok) {
            platform::NoteErrno(why, errno);
            ok = false;
        }
        if (ok && !file.Commit()) {
            platform::NoteErrno(why, errno);
            ok = false;
        }
        return ok; // a file not committed goes with its object
    }

private:
    bool Ok() const { return m_record.error == HPDF_OK; }

    // Reads exactly the saved size, so the library never meets the end of
    // its stream (which it would report as an error).
    bool CopySavedDocument(int fd, platform::WriteFailure* why)
    {
        std::vector<HPDF_BYTE> block(kCopyBlock);
        HPDF_UINT32 remaining = HPDF_GetStreamSize(m_doc);
        if (remaining == 0)
            return false;
        while (remaining > 0) {
            HPDF_UINT32 n = std::min(remaining, kCopyBlock);
            const HPDF_STATUS read = HPDF_ReadFromStream(m_doc, block.data(), &n);
            if ((read != HPDF_OK && read != HPDF_STREAM_EOF) || n == 0 || n > remaining || !Ok())
                return false;
            if (!WriteAll(fd, block.data(), n)) {
                platform::NoteErrno(why, errno);
                return false;
            }
            remaining -= n;
        }
        return true;
    }

    void ClearError()
    {
        HPDF_ResetError(m_doc);
        m_record = {};
    }

    // Grey pictures stay grey. A picture the JPEG encoder cannot take is
    // too large for the PDF, whose pages are JPEG here.
    HPDF_Image LoadReencoded(const std::string& path, platform::WriteFailure* why)
    {
        std::string unread;
        const cv::Mat picture = ReadPictureFile(path, &unread);
        if (picture.empty()) {
            std::printf("ERROR: cannot decode image: %s\n", unread.c_str());
            return nullptr;
        }
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        platform::WriteFailure encoding;
        if (!EncodeJpegToMemory(&jpeg, &jpegSize, picture, 96, 96, kReencodeQuality, &encoding)) {
            if (!encoding.format.empty())
                encoding.format = "PDF";
            std::printf("ERROR: cannot encode image: %s\n", platform::DescribeFailure(encoding).c_str());
            platform::NoteFailure(why, encoding);
            return nullptr;
        }
        HPDF_Image image = HPDF_LoadJpegImageFromMem(m_doc, jpeg, static_cast<HPDF_UINT>(jpegSize));
        std::free(jpeg); // the library keeps its own copy
        return image;
    }

    PdfErrorRecord m_record;
    HPDF_Doc m_doc;
};

int WritePdf(const std::string& pdfPath, const std::vector<std::string>& images, platform::WriteFailure* why)
{
    if (pdfPath.empty())
        return 1;
    PdfDocument doc;
    if (!doc.Begin())
        return 1;
    for (const std::string& image : images) {
        if (!doc.AddImagePage(image, why))
            return 1;
    }
    return doc.Save(pdfPath, why) ? 0 : 1;
}

} // namespace

std::string MakePdfPath(const std::wstring& path)
{
    std::string narrow;
    if (ToAnsiPath(path, kMaxPdfPath, narrow) != status::kOk)
        return {};
    const auto slash = narrow.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = narrow.find_last_of('.');
    // A name that only starts with a dot (".scan") has no extension.
    if (dot != std::string::npos && dot > nameStart)
        narrow.erase(dot);
    return narrow + ".pdf";
}

bool MakePdfFromImage(const std::wstring& imagePath)
{
    const std::string pdfPath = MakePdfPath(imagePath);
    std::string image;
    if (pdfPath.empty() || ToAnsiPath(imagePath, kMaxPdfPath, image) != status::kOk)
        return false;
    return WritePdf(pdfPath, {image}, nullptr) == 0;
}

int MakePdfFromImages(const std::string& pdfPath, std::vector<std::string> images, platform::WriteFailure* why)
{
    return WritePdf(pdfPath, images, why);
}
