#include "imaging/formats/PdfWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hpdf.h>

#include "foundation/FileHelpers.h"
#include "foundation/StatusCodes.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PictureReader.h"
#include "platform/ReplacingFile.h"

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

// The library does not check the close of the file it saved to, where the
// last buffered bytes reach the disk: a PDF that does not end in its end-of-file
// marker after a sync was cut short.
bool WrittenWhole(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char tail[16] = {};
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof tail) &&
              pread(fd, tail, sizeof tail, st.st_size - static_cast<off_t>(sizeof tail)) ==
                  static_cast<ssize_t>(sizeof tail) &&
              std::string_view(tail, sizeof tail).find("%%EOF") != std::string_view::npos;
    if (ok && S_ISREG(st.st_mode) && fsync(fd) != 0)
        ok = false;
    close(fd);
    return ok;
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

    // A JPEG file goes in as it stands once the loader has taken its header;
    // any other file, and a JPEG the loader or the library would not take as
    // it stands, is decoded and encoded again.
    bool AddImagePage(const std::string& path)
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
            image = LoadReencoded(path);
        if (!image || !Ok())
            return false;

        const auto [width, height] = PageSizeFor(HPDF_Image_GetWidth(image), HPDF_Image_GetHeight(image));
        HPDF_Page page = HPDF_AddPage(m_doc);
        return page && HPDF_Page_SetWidth(page, width) == HPDF_OK && HPDF_Page_SetHeight(page, height) == HPDF_OK &&
               HPDF_Page_DrawImage(page, image, 0, 0, width, height) == HPDF_OK && Ok();
    }

    bool Save(const std::string& pdfPath)
    {
        CReplacingFile file(pdfPath);
        if (!file.Create())
            return false;
        return HPDF_SaveToFile(m_doc, file.WritePath().c_str()) == HPDF_OK && Ok() &&
               WrittenWhole(file.WritePath()) && file.Commit();
    }

private:
    bool Ok() const { return m_record.error == HPDF_OK; }

    void ClearError()
    {
        HPDF_ResetError(m_doc);
        m_record = {};
    }

    // Grey pictures stay grey.
    HPDF_Image LoadReencoded(const std::string& path)
    {
        std::string why;
        const cv::Mat picture = ReadPictureFile(path, &why);
        if (picture.empty()) {
            std::printf("ERROR: cannot decode image: %s\n", why.c_str());
            return nullptr;
        }
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        if (!EncodeJpegToMemory(&jpeg, &jpegSize, picture, 96, 96, kReencodeQuality)) {
            std::printf("ERROR: cannot encode image\n");
            return nullptr;
        }
        HPDF_Image image = HPDF_LoadJpegImageFromMem(m_doc, jpeg, static_cast<HPDF_UINT>(jpegSize));
        std::free(jpeg); // the library keeps its own copy
        return image;
    }

    PdfErrorRecord m_record;
    HPDF_Doc m_doc;
};

int WritePdf(const std::string& pdfPath, const std::vector<std::string>& images)
{
    if (pdfPath.empty())
        return 1;
    PdfDocument doc;
    if (!doc.Begin())
        return 1;
    for (const std::string& image : images) {
        if (!doc.AddImagePage(image))
            return 1;
    }
    return doc.Save(pdfPath) ? 0 : 1;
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
    return WritePdf(pdfPath, {image}) == 0;
}

int MakePdfFromImages(const std::string& pdfPath, std::vector<std::string> images)
{
    return WritePdf(pdfPath, images);
}
