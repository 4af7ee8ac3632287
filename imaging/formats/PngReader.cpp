#include "imaging/formats/PngReader.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <png.h>
#include <unistd.h>

#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/PictureCap.h"
#include "imaging/formats/ReadAt.h"
#include "platform/MemoryTuning.h"

namespace {

constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// libpng reports errors by jumping back to the function that set its jump
// point; those functions hold plain data only, so the jump skips no
// destructor.
// libpng reads a chunk's length and type, its data and its check apart.
struct PngSource {
    FileBlocks* file;
    char message[256];
};

void ReadFromFile(png_structp png, png_bytep out, std::size_t size)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->file->Read(out, size) != size)
        png_error(png, "the file is cut short");
}

void PngError(png_structp png, png_const_charp text)
{
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", text);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngLayout {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
};

bool ReadLayout(png_structp png, png_infop info, PngLayout* layout)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(png, info, &layout->width, &layout->height, &layout->bitDepth, &layout->colourType, &interlace,
                 &compression, &filter);
    return true;
}

// Reads every pass of every row into the picture's rows, which must be what
// the transforms set give: anything else is an error before a row is read.
bool ReadRows(png_structp png, png_infop info, unsigned char* pixels, std::size_t step, png_uint_32 height,
              std::size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "rows of an unexpected layout");
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels + y * step, nullptr);
    return true;
}

struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

cv::Mat ReadPng(int fd, std::string& error)
{
    auto refuse = [&error](const std::string& why) {
        error = "PNG: " + why;
        return cv::Mat();
    };
    FileBlocks file(fd);
    PngSource source{&file, {}};
    PngReading reading;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngError, PngWarning);
    if (reading.png)
        reading.info = png_create_info_struct(reading.png);
    if (!reading.info)
        return refuse("out of memory");
    png_structp png = reading.png;
    png_set_read_fn(png, &source, ReadFromFile);
    // Every chunk's CRC already guards the compressed bytes; zlib's own sum
    // over the inflated ones would cost a pass over up to 800 MB.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    // Only the picture's own chunks are used (header, palette, data, and the
    // transparency libpng keeps with them, a few hundred bytes): every other
    // chunk, known to libpng (text, colour profile, suggested palettes,
    // EXIF, time, histogram...) or not, is neither kept nor inflated. libpng
    // cannot seek past a chunk, so it still reads a skipped chunk's bytes
    // through the block, 1 KB at a time: their time follows the file's
    // length, memory only the picture. Their CRC is not computed: a bad one
    // would only have the chunk discarded, and all of them are; the critical
    // chunks' CRCs are checked as ever.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
    // What libpng may take for any one chunk it keeps or inflates, should
    // one be kept after all. A longer chunk is only a warning when read.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    PngLayout layout{};
    if (!ReadLayout(png, reading.info, &layout))
        return refuse(source.message);
    std::string why;
    if (!FitsPictureCap("PNG", layout.width, layout.height, &why)) {
        error = why;
        return {};
    }

    if (layout.bitDepth == 16)
        png_set_scale_16(png);
    int channels = 3;
    ColourTable table;
    bool paletteIndices = false;
    switch (layout.colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 1;
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_alpha(png);
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, reading.info, &palette, &entries) != PNG_INFO_PLTE)
            return refuse("a palette picture without palette");
        for (int i = 0; i < entries && i < 256; ++i)
            table.Set(i, palette[i].blue, palette[i].green, palette[i].red);
        if (table.grey) {
            // The indices go into the picture and are looked up in place.
            channels = 1;
            paletteIndices = true;
            png_set_packing(png);
        } else {
            png_set_palette_to_rgb(png);
            png_set_strip_alpha(png);
            png_set_bgr(png);
        }
        break;
    }
    default:
        png_set_strip_alpha(png);
        png_set_bgr(png);
        break;
    }

    cv::Mat image;
    try {
        image.create(static_cast<int>(layout.height), static_cast<int>(layout.width), channels == 1 ? CV_8UC1 : CV_8UC3);
    } catch (const std::exception&) {
        return refuse("out of memory");
    }
    platform::PreferHugePages(image.data, image.step[0] * layout.height);
    if (!ReadRows(png, reading.info, image.data, image.step[0], layout.height,
                  static_cast<std::size_t>(layout.width) * channels))
        return refuse(source.message);
    if (paletteIndices)
        for (int y = 0; y < image.rows; ++y)
            table.Expand(image.ptr<unsigned char>(y), image.cols, image.ptr<unsigned char>(y));
    return image;
}
