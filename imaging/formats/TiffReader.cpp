#include "imaging/formats/TiffReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <tiffio.h>
#include <opencv2/core.hpp>

#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PictureCap.h"
#include "platform/MemoryTuning.h"

namespace {

// libtiff's own buffers (a strip, a tile) stay within what the largest
// accepted picture needs as 32-bit pixels, whatever a header states.
constexpr tmsize_t kTiffAllocationLimit = kMaxPicturePixels * 4;
// Pages whose every pixel libtiff converts through floating point (CIE
// L*a*b* in its three forms, LogLuv, LogL) cost some 50 ns a pixel: fewer
// are taken than the loader's cap, an A4 page at 600 dpi (4961 x 7016) and
// some, tiles counted whole as each is decoded whole.
constexpr long long kMaxConvertedPixels = 36'000'000;
// The conversions' band, whatever the height of a strip or tile: about this
// many pixels, a twelfth of the budget above (12 MB of 32-bit pixels).
constexpr long long kBandPixels = kMaxConvertedPixels / 12;
// A page in more strips or tiles than the larger of this and its share (per
// plane read) is refused before libtiff reads their arrays (two 64-bit
// numbers for each) and we read each alone.
constexpr std::uint64_t kStrileLimit = 65536;
// The share of strips: one for each this many pixels, so one a row for rows
// this long or longer (the one-row strips writers give narrow pages).
constexpr std::uint64_t kPixelsPerStrip = 64;
// Whatever extra samples a page declares, the samples libtiff decodes for it
// (those of the planes read, tiles counted whole) take no more bytes than
// the largest accepted picture in 32-bit pixels, as its own buffers: a CMYK
// page in one strip at the pixel cap is held whole by the RGBA reader.
constexpr std::uint64_t kMaxDecodedBytes = kTiffAllocationLimit;
// Separate planes are read as libtiff's RGBA reader reads them: three of
// colour (one of grey) and one of alpha at most.
constexpr std::uint16_t kMaxPlanesRead = 4;
// TIFF's smallest tile side.
constexpr std::uint32_t kMinTileSide = 16;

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

// The tags that decide how the page is read.
struct Page {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t photometric = 0;
    bool hasPhotometric = false;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t compression = COMPRESSION_NONE;

    bool Grey() const
    {
        return samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    }

    bool Separate() const { return planar == PLANARCONFIG_SEPARATE; }

    // Of the page's planes, as many as any reader below reads.
    std::uint16_t PlanesRead() const { return Separate() ? std::min(samples, kMaxPlanesRead) : 1; }
};

Page ReadPage(TIFF* tif)
{
    Page p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    p.hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric) == 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    return p;
}

// How rows of samples in the file become the picture's pixels.
struct RowForm {
    enum Model { Grey, Rgb, Palette } model = Grey;
    int bits = 8;
    int samples = 1; // per pixel, extra samples included
    bool inverted = false; // min-is-white
    int channels = 1; // of the picture
    std::array<cv::Vec3b, 256> colours{};
};

std::uint32_t RawSample(const unsigned char* row, std::size_t index, int bits)
{
    if (bits == 8)
        return row[index];
    if (bits == 16) {
        std::uint16_t value; // libtiff gives samples in this machine's order
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

unsigned char ToByte(std::uint32_t value, int bits)
{
    if (bits == 8)
        return static_cast<unsigned char>(value);
    if (bits == 16)
        return static_cast<unsigned char>((value * 255 + 32767) / 65535);
    return static_cast<unsigned char>(value * 255 / ((1u << bits) - 1));
}

// count pixels of a file row into the picture's pixels at out.
void ConvertRow(const RowForm& form, const unsigned char* row, int count, unsigned char* out)
{
    const auto n = static_cast<std::size_t>(count);
    if (form.model == RowForm::Grey && form.bits == 8 && form.samples == 1 && !form.inverted) {
        std::memcpy(out, row, n);
        return;
    }
    const auto samples = static_cast<std::size_t>(form.samples);
    if (form.model == RowForm::Rgb && form.bits == 8) {
        for (std::size_t x = 0; x < n; ++x, row += samples, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
        return;
    }
    for (std::size_t x = 0; x < n; ++x) {
        const std::size_t first = x * samples;
        switch (form.model) {
        case RowForm::Grey: {
            unsigned char v = ToByte(RawSample(row, first, form.bits), form.bits);
            if (form.inverted)
                v = static_cast<unsigned char>(255 - v);
            if (form.channels == 1) {
                out[x] = v;
            } else {
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
            }
            break;
        }
        case RowForm::Rgb:
            out[3 * x] = ToByte(RawSample(row, first + 2, form.bits), form.bits);
            out[3 * x + 1] = ToByte(RawSample(row, first + 1, form.bits), form.bits);
            out[3 * x + 2] = ToByte(RawSample(row, first, form.bits), form.bits);
            break;
        case RowForm::Palette:
            std::memcpy(out + 3 * x, form.colours[RawSample(row, first, form.bits)].val, 3);
            break;
        }
    }
}

std::uint64_t PackedBytes(std::uint64_t pixels, const RowForm& form)
{
    return (pixels * static_cast<std::uint64_t>(form.samples) * static_cast<std::uint64_t>(form.bits) + 7) / 8;
}

// Rows and tiles hold exactly the samples the form reads.
bool LayoutFits(TIFF* tif, const Page& page, const RowForm& form)
{
    if (!TIFFIsTiled(tif))
        return static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) == PackedBytes(page.width, form);
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileRow = PackedBytes(tileWidth, form);
    return tileWidth > 0 && tileHeight > 0 && static_cast<std::uint64_t>(TIFFTileRowSize64(tif)) == tileRow &&
           static_cast<std::uint64_t>(TIFFTileSize64(tif)) == tileRow * tileHeight;
}

bool KnownForm(TIFF* tif, Page& page, RowForm& form)
{
    if (page.sampleFormat != SAMPLEFORMAT_UINT || !page.hasPhotometric ||
        (page.planar != PLANARCONFIG_CONTIG && page.samples != 1))
        return false;
    form.samples = page.samples;
    form.bits = page.bits;
    switch (page.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        if (page.bits != 1 && page.bits != 2 && page.bits != 4 && page.bits != 8 && page.bits != 16)
            return false;
        form.model = RowForm::Grey;
        form.inverted = page.photometric == PHOTOMETRIC_MINISWHITE;
        form.channels = page.Grey() ? 1 : 3;
        return true;
    case PHOTOMETRIC_RGB:
        if ((page.bits != 8 && page.bits != 16) || page.samples < 3)
            return false;
        form.model = RowForm::Rgb;
        form.channels = 3;
        return true;
    case PHOTOMETRIC_PALETTE: {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (page.bits > 8 || page.samples != 1 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            return false;
        const int entries = 1 << page.bits;
        // As libtiff's own reader: a map whose values all fit 8 bits was
        // written with 8-bit values by mistake.
        const bool eightBit = std::all_of(red, red + entries, [](auto v) { return v < 256; }) &&
                              std::all_of(green, green + entries, [](auto v) { return v < 256; }) &&
                              std::all_of(blue, blue + entries, [](auto v) { return v < 256; });
        const auto byte = [eightBit](std::uint16_t v) { return static_cast<unsigned char>(eightBit ? v : v >> 8); };
        for (int i = 0; i < entries; ++i)
            form.colours[static_cast<std::size_t>(i)] = cv::Vec3b(byte(blue[i]), byte(green[i]), byte(red[i]));
        form.model = RowForm::Palette;
        form.channels = 3;
        return true;
    }
    default:
        return false;
    }
}

// The usual layouts, read row by row; false for any other.
bool DirectForm(TIFF* tif, Page& page, RowForm& form)
{
    return KnownForm(tif, page, form) && LayoutFits(tif, page, form);
}

// Strips of old-style JPEG a strip at a time: libtiff's codec for them
// cannot be read a row at a time (its session ends after the first row).
bool ReadWholeStrips(TIFF* tif, const RowForm& form, cv::Mat& image)
{
    const auto height = static_cast<std::uint32_t>(image.rows);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    const auto rowBytes = static_cast<std::size_t>(PackedBytes(static_cast<std::uint64_t>(image.cols), form));
    std::vector<unsigned char> strip(rowBytes * rowsPerStrip);
    for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - top);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(),
                                 static_cast<tmsize_t>(rowBytes * rows)) < 0)
            return false;
        for (std::uint32_t r = 0; r < rows; ++r)
            ConvertRow(form, strip.data() + r * rowBytes, image.cols, image.ptr<unsigned char>(static_cast<int>(top + r)));
    }
    return true;
}

bool ReadDirect(TIFF* tif, const RowForm& form, cv::Mat& image)
{
    const auto width = static_cast<std::uint32_t>(image.cols);
    const auto height = static_cast<std::uint32_t>(image.rows);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsTiled(tif) && compression == COMPRESSION_OJPEG)
        return ReadWholeStrips(tif, form, image);
    if (!TIFFIsTiled(tif)) {
        std::vector<unsigned char> row(static_cast<std::size_t>(PackedBytes(width, form)));
        for (std::uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
                return false;
            ConvertRow(form, row.data(), image.cols, image.ptr<unsigned char>(static_cast<int>(y)));
        }
        return true;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileRow = PackedBytes(tileWidth, form);
    const std::unique_ptr<unsigned char[]> tile(new unsigned char[static_cast<std::size_t>(tileRow * tileHeight)]);
    for (std::uint32_t top = 0; top < height; top += tileHeight)
        for (std::uint32_t left = 0; left < width; left += tileWidth) {
            if (TIFFReadTile(tif, tile.get(), left, top, 0, 0) < 0)
                return false;
            const std::uint32_t rows = std::min(tileHeight, height - top);
            const auto columns = static_cast<int>(std::min(tileWidth, width - left));
            for (std::uint32_t r = 0; r < rows; ++r)
                ConvertRow(form, tile.get() + r * tileRow, columns,
                           image.ptr<unsigned char>(static_cast<int>(top + r)) + left * form.channels);
        }
    return true;
}

// What a JPEG-coded page holds, or false for a layout not read.
bool JpegForm(const Page& page, JpegColours& colours)
{
    if (page.bits != 8 || (page.planar != PLANARCONFIG_CONTIG && page.samples != 1))
        return false;
    if (page.samples == 1 && (page.Grey() || !page.hasPhotometric))
        colours = JpegColours::Grey;
    else if (page.samples == 3 && page.photometric == PHOTOMETRIC_YCBCR)
        colours = JpegColours::YCbCr;
    else if (page.samples == 3 && page.photometric == PHOTOMETRIC_RGB)
        colours = JpegColours::Rgb;
    else if (page.samples == 4 && page.photometric == PHOTOMETRIC_SEPARATED)
        colours = JpegColours::Cmyk;
    else
        return false;
    return true;
}

// A JPEG-coded page through the loader's own decoder, strip by strip or tile
// by tile from the file, its scans and blocks counted over the whole page:
// libtiff's codec would hold each strip to its own limits only.
bool ReadJpegPage(TIFF* tif, const Page& page, JpegColours colours, cv::Mat& image, std::string& why)
{
    std::uint32_t tablesSize = 0;
    const unsigned char* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) != 1 || !tables)
        tablesSize = 0;
    const int fd = TIFFFileno(tif);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = "TIFF: the file cannot be read";
        return false;
    }
    // Where a strip or tile lies, as far as it lies within the file.
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    JpegSegment segment{tables, tablesSize, fd, 0, 0, colours, nullptr, 0, 0, 0};
    long long blocks = 0;
    auto decode = [&](std::uint32_t strile) {
        const std::uint64_t offset = std::min(TIFFGetStrileOffset(tif, strile), fileSize);
        segment.offset = static_cast<std::int64_t>(offset);
        segment.size = static_cast<std::int64_t>(std::min(TIFFGetStrileByteCount(tif, strile), fileSize - offset));
        std::string jpegWhy;
        if (DecodeJpegSegment(segment, &blocks, &jpegWhy))
            return true;
        why = "TIFF: " + jpegWhy;
        return false;
    };
    const std::uint32_t width = page.width, height = page.height;
    if (!TIFFIsTiled(tif)) {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
        const std::uint32_t strips = TIFFNumberOfStrips(tif);
        for (std::uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
            if (strip >= strips) {
                why = "TIFF: strips missing";
                return false;
            }
            segment.pixels = image.ptr<unsigned char>(static_cast<int>(top));
            segment.step = image.step[0];
            segment.width = static_cast<int>(width);
            segment.height = static_cast<int>(std::min(rowsPerStrip, height - top));
            if (!decode(strip))
                return false;
        }
    } else {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        if (tileWidth == 0 || tileHeight == 0 || tileWidth > INT_MAX || tileHeight > INT_MAX) {
            why = "TIFF: tiles without pixels";
            return false;
        }
        const std::size_t pixel = image.elemSize();
        const std::size_t tileStep = tileWidth * pixel;
        const std::unique_ptr<unsigned char[]> tile(new unsigned char[tileStep * tileHeight]);
        segment.pixels = tile.get();
        segment.step = tileStep;
        segment.width = static_cast<int>(tileWidth);
        segment.height = static_cast<int>(tileHeight);
        for (std::uint32_t top = 0; top < height; top += tileHeight)
            for (std::uint32_t left = 0; left < width; left += tileWidth) {
                if (!decode(TIFFComputeTile(tif, left, top, 0, 0)))
                    return false;
                const std::uint32_t rows = std::min(tileHeight, height - top);
                const std::size_t bytes = std::min(tileWidth, width - left) * pixel;
                for (std::uint32_t r = 0; r < rows; ++r)
                    std::memcpy(image.ptr<unsigned char>(static_cast<int>(top + r)) + left * pixel,
                                tile.get() + r * tileStep, bytes);
            }
    }
    if (page.hasPhotometric && page.photometric == PHOTOMETRIC_MINISWHITE)
        cv::bitwise_not(image, image);
    return true;
}

// Any other kind through the conversions of libtiff's RGBA reader (its put
// routines), which we feed ourselves: libtiff's own driver converts at
// least a whole strip into its raster at once, and decodes a strip again
// from its start for every band cut out of it. Here each strip or tile is
// decoded once, whole, and converted a band of at most kBandPixels at a
// time, rows in the order the file stores them.
class RgbaBands {
public:
    RgbaBands(TIFF* tif, TIFFRGBAImage& rgba, cv::Mat& image) : m_tif(tif), m_rgba(rgba), m_image(image) {}

    bool Read(std::string& why)
    {
        const bool tiled = TIFFIsTiled(m_tif);
        std::uint32_t blockWidth = static_cast<std::uint32_t>(m_image.cols), blockHeight = 0;
        if (tiled) {
            TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &blockWidth);
            TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &blockHeight);
        } else {
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &blockHeight);
            blockHeight = std::clamp<std::uint32_t>(blockHeight, 1, static_cast<std::uint32_t>(m_image.rows));
        }
        // Subsampled YCbCr is stored and converted in blocks of rows.
        std::uint16_t hsub = 1, vsub = 1;
        if (m_rgba.isContig && m_rgba.photometric == PHOTOMETRIC_YCBCR)
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_YCBCRSUBSAMPLING, &hsub, &vsub);
        vsub = std::max<std::uint16_t>(vsub, 1);
        m_bandRows = std::max<std::uint32_t>(vsub, static_cast<std::uint32_t>(kBandPixels / blockWidth) / vsub * vsub);
        m_bandRows = std::min(m_bandRows, blockHeight);
        m_raster.reset(new std::uint32_t[static_cast<std::size_t>(m_bandRows) * blockWidth]);

        // Separate planes: the colour channels, then alpha, as libtiff's
        // driver takes them.
        const bool oneColour = m_rgba.photometric == PHOTOMETRIC_MINISWHITE ||
                               m_rgba.photometric == PHOTOMETRIC_MINISBLACK ||
                               m_rgba.photometric == PHOTOMETRIC_PALETTE;
        const int colourPlanes = m_rgba.isContig ? 1 : oneColour ? 1 : 3;
        const int planes = m_rgba.isContig ? 1 : colourPlanes + (m_rgba.alpha ? 1 : 0);
        const auto blockBytes = static_cast<std::size_t>(tiled ? TIFFTileSize64(m_tif) : TIFFStripSize64(m_tif));
        if (blockBytes == 0) {
            why = "TIFF: strips or tiles without samples";
            return false;
        }
        m_block.reset(new unsigned char[blockBytes * static_cast<std::size_t>(planes)]);
        auto buffer = [&](int p) { return m_block.get() + blockBytes * static_cast<std::size_t>(p); };
        // What the conversion takes: red (or grey), green, blue, alpha.
        unsigned char* const plane[4] = {buffer(0), buffer(colourPlanes == 3 ? 1 : 0),
                                         buffer(colourPlanes == 3 ? 2 : 0),
                                         planes > colourPlanes ? buffer(colourPlanes) : nullptr};

        const auto width = static_cast<std::uint32_t>(m_image.cols);
        const auto height = static_cast<std::uint32_t>(m_image.rows);
        for (std::uint32_t top = 0; top < height; top += blockHeight)
            for (std::uint32_t left = 0; left < width; left += blockWidth) {
                for (int p = 0; p < planes; ++p) {
                    const auto sample = static_cast<std::uint16_t>(p);
                    const tmsize_t got =
                        tiled ? TIFFReadTile(m_tif, buffer(p), left, top, 0, sample)
                              : TIFFReadEncodedStrip(m_tif, TIFFComputeStrip(m_tif, top, sample), buffer(p), -1);
                    if (got < 0)
                        return false;
                }
                const std::uint32_t rows = std::min(blockHeight, height - top);
                Convert(plane, tiled, blockWidth, std::min(blockWidth, width - left), rows, left, top);
            }
        return true;
    }

private:
    // The decoded block of blockWidth pixels a row, of which the first
    // columns show at (left, top), a band of rows at a time.
    void Convert(unsigned char* const plane[4], bool tiled, std::uint32_t blockWidth, std::uint32_t columns,
                 std::uint32_t rows, std::uint32_t left, std::uint32_t top)
    {
        const auto skew = static_cast<std::int32_t>(blockWidth - columns);
        for (std::uint32_t r = 0; r < rows; r += m_bandRows) {
            const std::uint32_t n = std::min(m_bandRows, rows - r);
            // Where row r starts, whole blocks of subsampled rows included.
            const auto at = static_cast<std::size_t>(tiled ? TIFFVTileSize64(m_tif, r) : TIFFVStripSize64(m_tif, r));
            if (m_rgba.isContig)
                m_rgba.put.contig(&m_rgba, m_raster.get(), left, top + r, columns, n, skew, 0, plane[0] + at);
            else
                m_rgba.put.separate(&m_rgba, m_raster.get(), left, top + r, columns, n, skew, 0, plane[0] + at,
                                    plane[1] + at, plane[2] + at, plane[3] ? plane[3] + at : nullptr);
            for (std::uint32_t y = 0; y < n; ++y)
                Store(m_raster.get() + static_cast<std::size_t>(y) * columns, columns,
                      m_image.ptr<unsigned char>(static_cast<int>(top + r + y)) + left * m_image.elemSize());
        }
    }

    void Store(const std::uint32_t* px, std::uint32_t count, unsigned char* out) const
    {
        if (m_image.channels() == 1) {
            for (std::uint32_t x = 0; x < count; ++x)
                out[x] = static_cast<unsigned char>(TIFFGetR(px[x]));
            return;
        }
        for (std::uint32_t x = 0; x < count; ++x, out += 3) {
            out[0] = static_cast<unsigned char>(TIFFGetB(px[x]));
            out[1] = static_cast<unsigned char>(TIFFGetG(px[x]));
            out[2] = static_cast<unsigned char>(TIFFGetR(px[x]));
        }
    }

    TIFF* m_tif;
    TIFFRGBAImage& m_rgba;
    cv::Mat& m_image;
    std::uint32_t m_bandRows = 1;
    std::unique_ptr<std::uint32_t[]> m_raster;
    std::unique_ptr<unsigned char[]> m_block;
};

bool ReadThroughRgba(TIFF* tif, cv::Mat& image, std::string& why)
{
    char message[1024] = {};
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, tif, 1, message)) {
        why = std::string("TIFF: ") + message;
        return false;
    }
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&rgba, TIFFRGBAImageEnd);
    return RgbaBands(tif, rgba, image).Read(why);
}

// The count of strips or tiles within kStrileLimit or the page's share, for
// each plane read, and tiles no smaller than TIFF allows; else false with
// the cause. libtiff reads the arrays of every plane, so the strips or tiles
// of planes not read count too.
bool StrilesFit(TIFF* tif, const Page& page, std::string& why)
{
    const std::uint64_t width = page.width, height = page.height;
    std::uint64_t count = 0, share = 0;
    const char* kind = "strips";
    if (TIFFIsTiled(tif)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        if (tileWidth < kMinTileSide || tileHeight < kMinTileSide) {
            why = "TIFF: tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                  " pixels are smaller than " + std::to_string(kMinTileSide) + " x " + std::to_string(kMinTileSide);
            return false;
        }
        count = TIFFNumberOfTiles(tif);
        // The smallest tiles, those at the edges counted whole.
        share = ((width + kMinTileSide - 1) / kMinTileSide) * ((height + kMinTileSide - 1) / kMinTileSide);
        kind = "tiles";
    } else {
        count = TIFFNumberOfStrips(tif);
        share = (width * height + kPixelsPerStrip - 1) / kPixelsPerStrip;
    }
    const std::uint64_t limit = std::max(kStrileLimit, share) * page.PlanesRead();
    if (count <= limit)
        return true;
    why = "TIFF: " + std::to_string(count) + " " + kind +
          (page.Separate() ? " in " + std::to_string(page.samples) + " planes" : "") + " is more than the " +
          std::to_string(limit) + " accepted for " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels" + (page.Separate() ? " in the " + std::to_string(page.PlanesRead()) + " planes read" : "");
    return false;
}

// The bytes libtiff decodes for the planes read within kMaxDecodedBytes,
// tiles counted whole; else false with the cause.
bool DecodeFits(TIFF* tif, const Page& page, std::string& why)
{
    std::uint64_t planeBytes = 0;
    std::uint32_t tileWidth = 0, tileHeight = 0;
    if (TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) == 1 &&
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) == 1 && tileWidth > 0 && tileHeight > 0) {
        const std::uint64_t tiles = ((std::uint64_t{page.width} + tileWidth - 1) / tileWidth) *
                                    ((std::uint64_t{page.height} + tileHeight - 1) / tileHeight);
        planeBytes = tiles * static_cast<std::uint64_t>(TIFFTileSize64(tif));
    } else {
        // Rows of subsampled YCbCr counted as libtiff stores them.
        planeBytes = static_cast<std::uint64_t>(TIFFVStripSize64(tif, page.height));
    }
    const std::uint64_t bytes = planeBytes * page.PlanesRead();
    if (planeBytes > 0 && bytes <= kMaxDecodedBytes)
        return true;
    if (planeBytes == 0) {
        why = "TIFF: strips or tiles without samples";
        return false;
    }
    constexpr std::uint64_t kMegabyte = 1'000'000;
    why = "TIFF: " + std::to_string(page.width) + " x " + std::to_string(page.height) + " pixels of " +
          std::to_string(page.samples) + " samples of " + std::to_string(page.bits) + " bits" +
          (page.Separate() ? " (" + std::to_string(page.PlanesRead()) + " planes read)" : "") +
          (TIFFIsTiled(tif) ? " in whole tiles" : "") + " are " + std::to_string(bytes / kMegabyte) +
          " MB to decode, more than the " + std::to_string(kMaxDecodedBytes / kMegabyte) + " MB accepted";
    return false;
}

// A page for libtiff's RGBA reader within the budget of its floating-point
// conversions (kMaxConvertedPixels, tiles counted whole); true for the kinds
// it converts through tables. (libtiff 4.5 refuses ICC and ITU L*a*b*
// before this.)
bool FitsConversionBudget(TIFF* tif, const Page& page, std::string& why)
{
    switch (page.photometric) {
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        break;
    default:
        return true;
    }
    std::uint64_t pixels = std::uint64_t{page.width} * page.height;
    std::uint32_t tileWidth = 0, tileHeight = 0;
    if (TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) == 1 &&
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) == 1)
        pixels = std::uint64_t{TIFFNumberOfTiles(tif)} * tileWidth * tileHeight;
    if (pixels <= static_cast<std::uint64_t>(kMaxConvertedPixels))
        return true;
    why = "TIFF: " + std::to_string(page.width) + " x " + std::to_string(page.height) +
          " pixels converted one by one" +
          (pixels != std::uint64_t{page.width} * page.height ? " (" + std::to_string(pixels) + " in whole tiles)" : "") +
          " is more than the " + std::to_string(kMaxConvertedPixels) + " accepted";
    return false;
}

// In place, as libtiff's reader turns a page for the top-left orientation:
// the transposed orientations (5 to 8) are read as their untransposed twins.
void TurnUpright(cv::Mat& image, std::uint16_t orientation)
{
    const bool mirror = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP ||
                        orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
    const bool flip = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT ||
                      orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT;
    const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    if (flip)
        for (int top = 0, bottom = image.rows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image.ptr<unsigned char>(top), image.ptr<unsigned char>(top) + rowBytes,
                             image.ptr<unsigned char>(bottom));
    if (!mirror)
        return;
    for (int y = 0; y < image.rows; ++y) {
        if (image.channels() == 1) {
            std::reverse(image.ptr<unsigned char>(y), image.ptr<unsigned char>(y) + image.cols);
        } else {
            auto* row = image.ptr<cv::Vec3b>(y);
            std::reverse(row, row + image.cols);
        }
    }
}

} // namespace

cv::Mat ReadTiff(const std::string& path, std::string* error)
{
    auto refuse = [error](const std::string& why) {
        if (error)
            *error = why;
        return cv::Mat();
    };
    std::string tiffError;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return refuse("TIFF: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, RecordTiffError, &tiffError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffAllocationLimit);
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> freeOptions(options, TIFFOpenOptionsFree);
    // First with the strip and tile arrays left unread ("D") until their
    // count has been checked below.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "rD", options), TIFFClose);
    if (!tif)
        return refuse(tiffError.empty() ? "TIFF: the file cannot be opened" : tiffError);

    Page page = ReadPage(tif.get());
    if (page.width == 0 || page.height == 0 || page.width > INT_MAX || page.height > INT_MAX)
        return refuse("TIFF: no pixels");
    std::string why;
    if (!FitsPictureCap("TIFF", page.width, page.height, &why))
        return refuse(why);
    // A tile is read whole, however little of it the page shows.
    std::uint32_t tileWidth = 0, tileHeight = 0;
    if (TIFFIsTiled(tif.get()) && TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth) == 1 &&
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tileHeight) == 1 &&
        !FitsPictureCap("TIFF tile", tileWidth, tileHeight, &why))
        return refuse(why);
    // The conversions' budget first: SGILog data (LogLuv, LogL) is decoded
    // to 8-bit samples for them, fewer bytes than its tags say.
    if (!StrilesFit(tif.get(), page, why) || !FitsConversionBudget(tif.get(), page, why) ||
        !DecodeFits(tif.get(), page, why))
        return refuse(why);
    // Then as usual, the arrays now known to be small: opening so, libtiff
    // repairs the byte counts some writers get wrong, which reads them.
    tif.reset(TIFFOpenExt(path.c_str(), "r", options));
    if (!tif)
        return refuse(tiffError.empty() ? "TIFF: the file cannot be opened" : tiffError);

    JpegColours colours = JpegColours::Grey;
    const bool jpeg = page.compression == COMPRESSION_JPEG;
    if (jpeg && !JpegForm(page, colours))
        return refuse("TIFF: JPEG data of " + std::to_string(page.samples) + " samples of " +
                      std::to_string(page.bits) + " bits as photometric " + std::to_string(page.photometric) +
                      " not read");
    RowForm form;
    const bool direct = !jpeg && DirectForm(tif.get(), page, form);
    if (!jpeg && !direct) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif.get(), message))
            return refuse(std::string("TIFF: ") + message);
    }
    const bool grey = jpeg ? colours == JpegColours::Grey : direct ? form.channels == 1 : page.Grey();
    cv::Mat image;
    try {
        image.create(static_cast<int>(page.height), static_cast<int>(page.width), grey ? CV_8UC1 : CV_8UC3);
    } catch (const std::exception&) {
        return refuse("TIFF: out of memory");
    }
    platform::PreferHugePages(image.data, image.step[0] * page.height);
    const bool read = jpeg     ? ReadJpegPage(tif.get(), page, colours, image, why)
                      : direct ? ReadDirect(tif.get(), form, image)
                               : ReadThroughRgba(tif.get(), image, why);
    if (!read)
        return refuse(!why.empty() ? why : !tiffError.empty() ? tiffError : "TIFF: the page cannot be read");
    TurnUpright(image, page.orientation);
    return image;
}
