/*
 * Reads JPEG headers and TIFF pages back through libjpeg and libtiff into plain structs, and makes
 * small CMYK JPEGs and test pictures. The libjpeg calls sit in helpers that take pointers, because
 * the error handler jumps out of the library with longjmp; the functions around them own the
 * strings, vectors and buffers. Failures reach a test as values: ok left false, an empty string or
 * an empty list of pages. The docprobe functions pass straight on to testsupport.
 */
#include "imaging/ImagingTestSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "platform/Folders.h"

namespace imagingtest {
namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, and TestErrorExit casts that
// pointer to the whole struct to find jump.
struct TestJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void TestErrorExit(j_common_ptr cinfo)
{
    // libjpeg does not expect error_exit to return, and its default handler ends the process. The
    // jump makes setjmp in the running helper return 1 instead.
    std::longjmp(reinterpret_cast<TestJpegError*>(cinfo->err)->jump, 1);
}

// Keep objects with destructors out of this function, since a longjmp over them would be undefined
// behaviour. That is why the bytes and the result come in as pointers.
bool ReadHeaderInto(jpeg_decompress_struct* cinfo, TestJpegError* err, const std::string* bytes, JpegHeader* out)
{
    // jpeg_std_error fills the whole handler table, so error_exit has to be replaced after it.
    // Both come before jpeg_create_decompress, which can itself report an error.
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = TestErrorExit;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    // TRUE makes a stream that holds tables but no image an error, which ends in the setjmp
    // branch. Without a JFIF marker the density fields hold libjpeg's defaults, unit 0 and 1 by 1,
    // so jfif tells whether they came from the file.
    jpeg_read_header(cinfo, TRUE);
    out->jfif = cinfo->saw_JFIF_marker;
    out->densityUnit = cinfo->density_unit;
    out->xDensity = cinfo->X_density;
    out->yDensity = cinfo->Y_density;
    out->components = cinfo->num_components;
    out->width = static_cast<int>(cinfo->image_width);
    out->height = static_cast<int>(cinfo->image_height);
    jpeg_destroy_decompress(cinfo);
    return true;
}

// Writes the same row for every line of the picture, so row needs width * 4 bytes whatever the
// height. As in ReadHeaderInto, an error lands in the setjmp branch and gives false.
bool WriteCmyk(jpeg_compress_struct* cinfo, TestJpegError* err, int width, int height, bool adobe,
               unsigned char** buf, unsigned long* size, unsigned char* row)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = TestErrorExit;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buf, size);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_CMYK;
    jpeg_set_defaults(cinfo);
    // This must follow jpeg_set_defaults, which turns the Adobe marker on for CMYK and would undo
    // a false set earlier.
    cinfo->write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height)
        jpeg_write_scanlines(cinfo, &row, 1);
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

JpegHeader ReadJpegHeader(const std::string& bytes)
{
    JpegHeader header;
    jpeg_decompress_struct cinfo{};
    TestJpegError err{};
    // The fields are copied only once the header has been read, so on failure they keep the
    // defaults of JpegHeader, such as -1 for the densities.
    header.ok = !bytes.empty() && ReadHeaderInto(&cinfo, &err, &bytes, &header);
    return header;
}

namespace {

std::string CmykJpeg(int width, int height, bool adobe, std::vector<unsigned char>& row)
{
    jpeg_compress_struct cinfo{};
    TestJpegError err{};
    // Starting from null makes jpeg_mem_dest allocate the buffer with malloc, hence the free
    // below. It is released on both outcomes, after the bytes are copied into out.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::string out;
    if (WriteCmyk(&cinfo, &err, width, height, adobe, &buf, &size, row.data()))
        out.assign(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return out;
}

} // namespace

std::string MakeCmykJpeg(int width, int height)
{
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    // A ramp that wraps at 256: byte 36 is 252 and byte 37 is 259 - 256 = 3. The four samples of a
    // pixel therefore differ from each other.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<unsigned char>(i * 7);
    return CmykJpeg(width, height, true, row);
}

std::string MakeSolidCmykJpeg(int width, int height, const std::array<unsigned char, 4>& stored, bool adobe)
{
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = stored[i % 4];
    return CmykJpeg(width, height, adobe, row);
}

cv::Mat RedBlue(int width, int height)
{
    // OpenCV keeps pixels as blue, green, red, so (0, 0, 255) is red and (255, 0, 0) is blue.
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(0, 0, 255));
    // The blue part takes the odd column: for width 5 it starts at x = 2 and is 3 wide, so it
    // still ends at the right edge.
    image(cv::Rect(width / 2, 0, width - width / 2, height)).setTo(cv::Scalar(255, 0, 0));
    return image;
}

cv::Mat NoisyImage(int width, int height, int type, unsigned seed)
{
    cv::Mat image(height, width, type);
    // The standard fixes the sequence of mt19937, so a seed gives the same picture on every
    // platform.
    std::mt19937 rng(seed);
    for (int y = 0; y < image.rows; ++y) {
        unsigned char* p = image.ptr<unsigned char>(y);
        // Counts bytes, not pixels: 10 columns of CV_8UC3 are 30 bytes. Going row by row through
        // ptr also works if rows have padding.
        for (size_t x = 0; x < image.cols * image.elemSize(); ++x)
            p[x] = static_cast<unsigned char>(rng());
    }
    return image;
}

std::vector<TiffPage> ReadTiffPages(const std::string& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    // TIFFOpen has already read the first directory, so the body runs once before
    // TIFFReadDirectory moves on.
    do {
        TiffPage page;
        uint32_t w = 0, h = 0;
        // TIFFGetField is variadic and writes through these pointers unchecked, so each type must
        // be the one libtiff uses for the tag: 32 bits for the sizes, 16 bits here. They are
        // widened to the int fields further down.
        uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, unit = 0, number = 0, count = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Not the Defaulted form: a missing tag gives 0 and leaves photometric at -1, so a test
        // can tell absent from zero. The page number below works the same way.
        if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
            page.photometric = photometric;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xResolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.yResolution);
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &count)) {
            page.pageNumber = number;
            page.pageCount = count;
        }
        page.width = static_cast<int>(w);
        page.height = static_cast<int>(h);
        page.bitsPerSample = bits;
        page.samplesPerPixel = samples;
        page.compression = compression;
        page.resolutionUnit = unit;
        std::string strip(static_cast<size_t>(TIFFStripSize(tif)), '\0');
        // n is the count of decoded bytes, which can be less than the buffer, or -1 on failure. In
        // that case strip stays empty and the page is still reported.
        tmsize_t n = TIFFReadEncodedStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        if (n > 0)
            page.strip = strip.substr(0, static_cast<size_t>(n));
        // The pixels through a handle of their own: a codec set up for the
        // strip above keeps that form (SGILog data stays floats).
        std::unique_ptr<TIFF, void (*)(TIFF*)> fresh(TIFFOpen(path.c_str(), "r"), TIFFClose);
        std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
        // The current page is not in the list yet, so pages.size() is its zero-based directory
        // number: 0 for the first, 1 for the second. If any of these steps fails, pixels stays an
        // empty Mat.
        if (w && h && fresh && TIFFSetDirectory(fresh.get(), static_cast<tdir_t>(pages.size())) &&
            TIFFReadRGBAImageOriented(fresh.get(), w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
            page.pixels.create(static_cast<int>(h), static_cast<int>(w), CV_8UC3);
            for (int y = 0; y < page.pixels.rows; ++y)
                for (int x = 0; x < page.pixels.cols; ++x) {
                    // Each value packs the four samples of a pixel in 32 bits. TIFFGetR, G and B
                    // pick them out, and they are stored in OpenCV's blue, green, red order.
                    uint32_t p = rgba[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
                    page.pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(TIFFGetB(p)),
                                                                static_cast<uchar>(TIFFGetG(p)),
                                                                static_cast<uchar>(TIFFGetR(p)));
                }
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

bool DocprobeBuilt()
{
    return testsupport::ToolBuilt("docprobe");
}

ProbeRun RunDocprobe(const std::string& args)
{
    return testsupport::RunTool("docprobe", args);
}

} // namespace imagingtest
