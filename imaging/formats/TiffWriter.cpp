/*
 * Turns images into TIFF pages through libtiff, one strip per page. Open creates a CReplacingFile
 * holding just a header, WriteImage reopens that temporary file to append one page, and Close
 * commits or discards it. m_failed and m_pageIndex carry the outcome from WriteImage to Close. The
 * page functions bring the pixels into one block, then set the general tags, any JPEG tags, the
 * strip and the directory, in that order. WriteMultiPageTiff works differently: it keeps packed
 * pages in memory and writes the file again from the first page on each call.
 */
#include "imaging/formats/TiffWriter.h"

#include <cerrno>

#include <tiffio.h>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"
#include "imaging/formats/AnsiPath.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/ReplacingFile.h"

namespace {

constexpr int kDarkBelow = 125;

bool SetPageTags(TIFF* tif, int width, int height, int bits, int samples, int compression, int photometric,
                 int xResolution, int yResolution)
{
    // TIFFSetField is variadic, so the casts must give the exact type libtiff reads for each tag.
    // Rows per strip equals the height, which makes strip 0 the whole page.
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits)) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples)) &&
           TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height)) &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression)) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(photometric)) &&
           TIFFSetField(tif, TIFFTAG_FILLORDER, static_cast<uint16_t>(FILLORDER_MSB2LSB)) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) &&
           TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xResolution)) &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yResolution)) &&
           TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(RESUNIT_INCH));
}

// Call this after SetPageTags: libtiff knows these two tags only once the compression is set to
// JPEG.
bool SetJpegTags(TIFF* tif, int quality)
{
    return TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) && TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
}

// Ends a page. The strip must be written before the directory, which records where the strip lies
// and closes the page's set of tags.
bool WriteStripAndDirectory(TIFF* tif, const void* data, size_t size)
{
    return TIFFWriteEncodedStrip(tif, 0, const_cast<void*>(data), static_cast<tmsize_t>(size)) >= 0 &&
           TIFFWriteDirectory(tif) != 0;
}

bool PageImageFits(const cv::Mat& image, int colorMode)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U)
        return false;
    switch (colorMode) {
    case 0:
        return image.channels() == 3;
    case 1:
    case 2:
        return image.channels() == 1 || image.channels() == 3 || image.channels() == 4;
    default:
        return false;
    }
}

} // namespace

CTiffWriter::CTiffWriter() = default;

CTiffWriter::~CTiffWriter()
{
    Close();
}

void CTiffWriter::SetResolution(int xDpi, int yDpi)
{
    m_xResolution = xDpi < 1 ? 96 : xDpi;
    m_yResolution = yDpi < 1 ? 96 : yDpi;
}

bool CTiffWriter::Open(const std::wstring& path, int pageFlag)
{
    // A refusal here comes before m_failure is cleared, so the record of the file in progress
    // survives.
    if (m_file)
        return false;
    m_failure = {};
    std::string narrow;
    if (ToAnsiPath(path, 260, narrow) != 0 || narrow.empty())
        return false;
    auto file = std::make_unique<CReplacingFile>(narrow);
    if (!file->Create()) {
        platform::NoteErrno(&m_failure, errno);
        return false;
    }
    // Only the header: every page is appended by WriteImage through its own
    // handle, so this one must carry no tag (closing it would write a stray
    // directory).
    errno = 0;
    TIFF* tif = TIFFOpen(file->WritePath().c_str(), "w");
    if (!tif) {
        platform::NoteErrno(&m_failure, errno);
        return false;
    }
    TIFFClose(tif);
    m_file = std::move(file);
    m_path = narrow;
    m_pageFlag = pageFlag;
    m_pageIndex = 0;
    m_failed = false;
    return true;
}

bool CTiffWriter::WriteImage(const std::wstring& path, const cv::Mat& image, int colorMode)
{
    std::string narrow;
    // The comparison is on the converted text, so another spelling of the same file's path is
    // refused too.
    if (!m_file || ToAnsiPath(path, 260, narrow) != 0 || narrow != m_path)
        return false;
    if (!PageImageFits(image, colorMode))
        return false; // nothing written, the file is still sound
    // Mode 2 is exempt because its pages use CCITT compression, not JPEG.
    if (colorMode != 2 && (image.rows > kMaxJpegSide || image.cols > kMaxJpegSide)) {
        platform::NoteFailure(&m_failure, platform::TooLargeForFormat(image.rows > kMaxJpegSide, "TIFF", kMaxJpegSide));
        return false; // nothing written either
    }
    // A failure that is no system call's leaves no stale cause behind.
    errno = 0;
    TIFF* tif = TIFFOpen(m_file->WritePath().c_str(), "a");
    if (!tif) {
        platform::NoteErrno(&m_failure, errno);
        m_failed = true;
        return false;
    }
    bool ok = false;
    if (colorMode == 0)
        ok = WriteColorTiffPage(tif, image, *this);
    else if (colorMode == 1)
        ok = WriteGrayTiffPage(tif, image, *this);
    else
        ok = WriteBilevelTiffPage(tif, image, *this);
    // The cause is noted before TIFFClose, whose own file calls could change errno.
    if (!ok)
        platform::NoteErrno(&m_failure, errno);
    TIFFClose(tif);
    if (ok)
        ++m_pageIndex;
    else
        m_failed = true;
    return ok;
}

bool CTiffWriter::Close()
{
    if (!m_file)
        return false;
    // Taking the file out of the member first leaves the writer idle whatever follows, so Open can
    // start anew and a second Close, or the destructor's, does nothing.
    std::unique_ptr<CReplacingFile> file = std::move(m_file);
    m_path.clear();
    if (m_failed || m_pageIndex == 0) {
        file->Discard();
        return false;
    }
    if (!file->Commit()) {
        platform::NoteErrno(&m_failure, errno);
        return false;
    }
    return true;
}

bool WriteColorTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer)
{
    if (!tif || !PageImageFits(image, 0))
        return false;
    cv::Mat rgb;
    try {
        // OpenCV keeps blue first, TIFF expects red first. The conversion also fills a newly
        // allocated matrix without gaps between rows, so it can go out as one strip: 100 x 50
        // pixels give 15000 bytes.
        cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    } catch (...) {
        return false;
    }
    return SetPageTags(tif, rgb.cols, rgb.rows, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, writer.XResolution(),
                       writer.YResolution()) &&
           SetJpegTags(tif, writer.Quality()) && WriteStripAndDirectory(tif, rgb.data, rgb.total() * 3);
}

bool WriteGrayTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer)
{
    // The strip is read as grey.total() bytes in a row from grey.data, so a matrix with gaps
    // between its rows would not do here.
    const cv::Mat grey = ToContinuousGrey(image);
    if (!tif || grey.empty())
        return false;
    return SetPageTags(tif, grey.cols, grey.rows, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                       writer.XResolution(), writer.YResolution()) &&
           SetJpegTags(tif, writer.Quality()) && WriteStripAndDirectory(tif, grey.data, grey.total());
}

bool WriteBilevelTiffPage(TIFF* tif, const cv::Mat& image, const CTiffWriter& writer)
{
    if (!tif)
        return false;
    BilevelPage page = PackBilevelPage(image);
    if (page.bits.empty())
        return false;
    BilevelPageList resolutions;
    resolutions.xResolution = writer.XResolution();
    resolutions.yResolution = writer.YResolution();
    return WritePackedBilevelPage(tif, page, resolutions);
}

BilevelPage PackBilevelPage(const cv::Mat& image)
{
    BilevelPage page;
    const cv::Mat grey = ToGrey(image);
    if (grey.empty())
        return page;
    page.width = grey.cols;
    page.height = grey.rows;
    // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, the last 6 bits being
    // padding.
    page.bytesPerRow = (grey.cols + 7) / 8;
    page.bits.assign(static_cast<size_t>(page.bytesPerRow) * static_cast<size_t>(page.height), 0);
    for (int y = 0; y < grey.rows; ++y) {
        const unsigned char* src = grey.ptr<unsigned char>(y);
        unsigned char* dst = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
        for (int x = 0; x < grey.cols; ++x) {
            // x >> 3 picks the byte and x & 7 the bit from the left: pixel 10 sets 0x80 >> 2 =
            // 0x20 in byte 1. Light pixels keep the zero from assign.
            if (src[x] < kDarkBelow)
                dst[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
        }
    }
    return page;
}

bool BilevelPageList::SetPath(const std::wstring& widePath)
{
    return ToAnsiPath(widePath, 560, path) == 0;
}

void BilevelPageList::Clear()
{
    pages.clear();
    path.clear();
}

bool WritePackedBilevelPage(TIFF* tif, const BilevelPage& page, const BilevelPageList& list)
{
    if (!tif || page.bits.empty())
        return false;
    // White is zero: the padding bits at the end of each row stay white.
    return SetPageTags(tif, page.bytesPerRow * 8, page.height, 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE,
                       list.xResolution, list.yResolution) &&
           WriteStripAndDirectory(tif, page.bits.data(), page.bits.size());
}

int WriteMultiPageTiff(const cv::Mat& image, BilevelPageList& list)
{
    if (image.empty())
        return 1;
    BilevelPage page = PackBilevelPage(image);
    if (page.bits.empty())
        return 1;
    // The page joins the list before the file is created, so it remains there when 2 is returned.
    list.pages.push_back(std::move(page));

    CReplacingFile file(list.path);
    if (!file.Create())
        return 2;
    TIFF* tif = TIFFOpen(file.WritePath().c_str(), "w");
    if (!tif)
        return 2;
    const auto count = static_cast<uint16_t>(list.pages.size());
    bool ok = true;
    for (uint16_t i = 0; ok && i < count; ++i) {
        // Writing a directory starts a fresh one, so the page tags are set again on each turn.
        // Page numbers count from 0: the second of three pages gets 1 and 3.
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(FILETYPE_PAGE)) &&
             TIFFSetField(tif, TIFFTAG_PAGENUMBER, i, count) && WritePackedBilevelPage(tif, list.pages[i], list);
    }
    TIFFClose(tif);
    // The handle is closed before Commit so that libtiff has written everything out by then; after
    // a failed page Commit is not called.
    return ok && file.Commit() ? 0 : 2;
}
