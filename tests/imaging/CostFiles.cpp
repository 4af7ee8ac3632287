#include "imaging/CostFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <png.h>
#include <tiffio.h>

#include "imaging/PictureFixtures.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/SunRaster.h"
#include "support/CraftedJpeg.h"

namespace imagingtest {
namespace {

constexpr int kSide = 10000; // 100 megapixels: the most the loader takes
// A small picture in a file of 1.5 GB, the rest a hole that takes no disk.
constexpr std::uintmax_t kLongFile = 1536ull << 20;
constexpr int kSmallWidth = 37;
constexpr int kSmallHeight = 23;
// An A4 page at 600 dots per inch.
constexpr int kA4Width = 4961;
constexpr int kA4Height = 7016;

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteThenZeros(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    if (!WriteBytes(path, bytes))
        return false;
    std::filesystem::resize_file(path, kLongFile, error);
    return !error;
}

std::string Be32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The small colour picture of the long files.
cv::Mat SmallPicture()
{
    cv::Mat image(kSmallHeight, kSmallWidth, CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x * 6), static_cast<unsigned char>(y * 10), 90);
    return image;
}

bool WriteLargeJpeg(const std::string& path, const std::vector<testsupport::JpegScan>& scans, int components = 1)
{
    return WriteBytes(path, testsupport::ProgressiveArithmeticJpeg(kSide, kSide, scans, components));
}

int ScansAtTheLimit()
{
    return static_cast<int>(kMaxJpegScanBlocks / (kSide / 8 * (kSide / 8)));
}

bool WriteZeroPng(const std::string& path)
{
    PngSpec spec;
    spec.width = spec.height = kSide;
    spec.bitDepth = 16;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.level = 9;
    return WritePng(path, spec, [](int, unsigned char* row) { std::fill_n(row, kSide * 8, 0); });
}

bool WriteZeroTiff(const std::string& path, int samples)
{
    TiffSpec spec;
    spec.width = spec.height = kSide;
    spec.samples = samples;
    spec.photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    spec.rowsPerStrip = 512; // the writer holds a strip; one of the whole page is above a test's limit
    return WriteTiff(path, spec, [samples](int, unsigned char* row) { std::fill_n(row, kSide * samples, 0); });
}

// The largest picture a core (OS/2) header can declare top-down, read by Qt
// only: it cannot tell the size before it allocates.
std::string CoreHeaderBmp()
{
    std::string bmp = "BM";
    auto le = [&bmp](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    le(27, 4);
    le(0, 4);
    le(26, 4);
    le(12, 4);
    le(10759, 2);
    le(static_cast<std::uint16_t>(-12800), 2);
    le(1, 2);
    le(24, 2);
    return bmp + '\0';
}

// A GIF of the given logical screen whose one frame is a single pixel, with
// a comment of the given sub-blocks of one byte before it.
std::string Gif(int screenSide, std::size_t commentBlocks)
{
    std::string gif = "GIF89a";
    gif += {static_cast<char>(screenSide & 0xFF), static_cast<char>(screenSide >> 8),
            static_cast<char>(screenSide & 0xFF), static_cast<char>(screenSide >> 8), '\x80', 0, 0};
    gif += std::string("\0\0\0\xFF\xFF\xFF", 6);
    if (commentBlocks > 0) {
        gif += "!\xFE";
        gif.reserve(gif.size() + 2 * commentBlocks + 32);
        for (std::size_t i = 0; i < commentBlocks; ++i)
            gif += "\x01x";
        gif += '\0';
    }
    gif += std::string(",\0\0\0\0\x01\0\x01\0\0", 10);
    gif += std::string("\x02\x02\x44\x01\0;", 6);
    return gif;
}

constexpr std::size_t kPngAfterHeader = 8 + 25; // signature, IHDR

// The bytes of a 1 x 1 PNG as libpng writes it (at path); empty when not made.
std::string OnePixelPng(const std::string& path)
{
    PngSpec spec;
    spec.width = spec.height = 1;
    if (!WritePng(path, spec, [](int, unsigned char* row) { std::fill_n(row, 3, 128); }))
        return {};
    return ReadBytes(path);
}

// A 1 x 1 PNG with copies of one chunk after its header.
bool PngWithChunks(const std::string& path, const std::string& chunk, std::size_t copies)
{
    const std::string png = OnePixelPng(path);
    if (png.empty())
        return false;
    std::string out = png.substr(0, kPngAfterHeader);
    out.reserve(png.size() + chunk.size() * copies);
    for (std::size_t i = 0; i < copies; ++i)
        out += chunk;
    return WriteBytes(path, out + png.substr(kPngAfterHeader));
}

std::string EmptyChunk()
{
    const std::string type = "prVt"; // ancillary, private, safe to copy
    return Be32(0) + type + Be32(Crc32(type));
}

// The compressed text chunk libpng writes for 8 MB of text.
std::string LargeTextChunk(const std::string& folder)
{
    const std::string path = folder + "/text.png";
    PngSpec spec;
    spec.width = spec.height = 1;
    spec.zText = std::string(8 << 20, '0');
    if (!WritePng(path, spec, [](int, unsigned char* row) { std::fill_n(row, 3, 0); }))
        return {};
    const std::string png = ReadBytes(path);
    std::filesystem::remove(path);
    const std::size_t type = png.find("zTXt");
    if (type == std::string::npos || type < 4)
        return {};
    const std::string lengthBytes = png.substr(type - 4, 4);
    std::uint32_t length = 0;
    for (const char c : lengthBytes)
        length = length << 8 | static_cast<unsigned char>(c);
    return png.substr(type - 4, 12 + length);
}

bool PngAfterTextChunks(const std::string& path, std::size_t chunks)
{
    const std::string chunk = LargeTextChunk(std::filesystem::path(path).parent_path().string());
    return !chunk.empty() && PngWithChunks(path, chunk, chunks);
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

void SetGreyPage(TIFF* t, std::uint32_t width, std::uint32_t height, std::uint16_t compression)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
}

// The coded bytes of the first strip or tile of the page libtiff writes
// for the described page (in a scratch file beside path); empty when not made.
std::string CodedStrile(const std::string& path, const TiffSpec& spec, const RowMaker& rows)
{
    const std::string scratch = path + ".coded.tif";
    std::string data;
    if (WriteTiff(scratch, spec, rows)) {
        TiffHandle in(TIFFOpen(scratch.c_str(), "r"), TIFFClose);
        if (in) {
            data.resize(static_cast<std::size_t>(TIFFGetStrileByteCount(in.get(), 0)));
            const tmsize_t got = TIFFIsTiled(in.get())
                                     ? TIFFReadRawTile(in.get(), 0, data.data(), static_cast<tmsize_t>(data.size()))
                                     : TIFFReadRawStrip(in.get(), 0, data.data(), static_cast<tmsize_t>(data.size()));
            if (got != static_cast<tmsize_t>(data.size()))
                data.clear();
        }
    }
    std::filesystem::remove(scratch);
    return data;
}

// One grey pixel in a single deflate tile of the given side.
bool OnePixelInLargeTile(const std::string& path, std::uint32_t side)
{
    // The deflate data of a small tile, made by libtiff.
    TiffSpec spec;
    spec.width = spec.height = 1;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    spec.tileSide = 16;
    const std::string data = CodedStrile(path, spec, [](int, unsigned char* row) { row[0] = 200; });
    if (data.empty())
        return false;
    TiffHandle out(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!out)
        return false;
    SetGreyPage(out.get(), 1, 1, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(out.get(), TIFFTAG_TILEWIDTH, side);
    TIFFSetField(out.get(), TIFFTAG_TILELENGTH, side);
    return TIFFWriteRawTile(out.get(), 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(data.size())) >= 0 &&
           TIFFWriteDirectory(out.get()) == 1;
}

// A grey page of kSide x kSide in JPEG strips, each a progression of the
// given scans without data.
bool JpegStripTiff(const std::string& path, int strips, int scans)
{
    TiffHandle out(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!out)
        return false;
    const int rows = kSide / strips;
    SetGreyPage(out.get(), kSide, kSide, COMPRESSION_JPEG);
    TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rows));
    std::string strip = testsupport::ProgressiveArithmeticJpeg(kSide, rows, testsupport::DistinctScans(scans));
    for (int s = 0; s < strips; ++s)
        if (TIFFWriteRawStrip(out.get(), static_cast<std::uint32_t>(s), strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
            return false;
    return TIFFWriteDirectory(out.get()) == 1;
}

// Pages whose every pixel libtiff converts through floating point: CIE
// L*a*b* (deflate) and LogLuv (SGILog), each of one colour.
TiffSpec ConvertedSpec(int photometric, int width, int height)
{
    TiffSpec spec;
    spec.width = width;
    spec.height = height;
    spec.samples = 3;
    spec.photometric = photometric;
    if (photometric == PHOTOMETRIC_LOGLUV) {
        spec.bits = 32;
        spec.compression = COMPRESSION_SGILOG;
    } else {
        spec.compression = COMPRESSION_ADOBE_DEFLATE;
    }
    return spec;
}

RowMaker ConvertedRows(const TiffSpec& spec)
{
    const auto width = static_cast<std::size_t>(spec.width);
    if (spec.photometric == PHOTOMETRIC_LOGLUV)
        return [width](int, unsigned char* row) {
            const float xyz[3] = {0.30f, 0.35f, 0.40f};
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(row + 12 * x, xyz, sizeof xyz);
        };
    return [width](int, unsigned char* row) {
        for (std::size_t x = 0; x < width; ++x) {
            row[3 * x] = 200;     // L*
            row[3 * x + 1] = 16;  // a*
            row[3 * x + 2] = 232; // b* -24
        }
    };
}

// The tags of the described page, all but its strips or tiles.
void PageTags(HandTiff& t, const TiffSpec& spec, int bits)
{
    t.Tag(TIFFTAG_IMAGEWIDTH, TIFF_LONG, static_cast<std::uint32_t>(spec.width));
    t.Tag(TIFFTAG_IMAGELENGTH, TIFF_LONG, static_cast<std::uint32_t>(spec.height));
    t.Tag(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, static_cast<std::uint32_t>(spec.samples),
          HandTiff::Values(static_cast<std::uint64_t>(bits), 2, static_cast<std::uint32_t>(spec.samples)));
    t.Tag(TIFFTAG_COMPRESSION, TIFF_SHORT, static_cast<std::uint32_t>(spec.compression));
    t.Tag(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, static_cast<std::uint32_t>(spec.photometric));
    t.Tag(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, static_cast<std::uint32_t>(spec.samples));
    t.Tag(TIFFTAG_PLANARCONFIG, TIFF_SHORT, static_cast<std::uint32_t>(spec.planar));
}

// A converted page whose strips all point at the same coded rows: a file of
// some kilobytes that costs the conversion of the whole page. SGILog codes
// each row alone, so a strip can hold the one row repeated; deflate cannot,
// and takes strips of one row.
bool StripsOfOneRow(const std::string& path, int photometric, int width, int height, int rowsPerStrip = 1)
{
    TiffSpec spec = ConvertedSpec(photometric, width, 1);
    const std::string row = CodedStrile(path, spec, ConvertedRows(spec));
    if (row.empty() || (rowsPerStrip > 1 && photometric != PHOTOMETRIC_LOGLUV))
        return false;
    spec.height = height;
    std::string rows;
    rows.reserve(row.size() * static_cast<std::size_t>(rowsPerStrip));
    for (int r = 0; r < rowsPerStrip; ++r)
        rows += row;
    const auto strips = static_cast<std::uint32_t>((height + rowsPerStrip - 1) / rowsPerStrip);
    HandTiff t;
    // SGILog data is stored as 16-bit samples whatever form it was given in.
    PageTags(t, spec, photometric == PHOTOMETRIC_LOGLUV ? 16 : 8);
    const std::uint32_t at = t.Data(rows);
    t.Tag(TIFFTAG_STRIPOFFSETS, TIFF_LONG, strips, HandTiff::Values(at, 4, strips));
    t.Tag(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, static_cast<std::uint32_t>(rowsPerStrip));
    t.Tag(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, strips, HandTiff::Values(rows.size(), 4, strips));
    return t.Write(path);
}

// A CIE L*a*b* page in one deflate strip, as libtiff writes it (holding the
// whole strip while it writes).
bool LabInOneStrip(const std::string& path, int width, int height)
{
    const TiffSpec spec = ConvertedSpec(PHOTOMETRIC_CIELAB, width, height);
    return WriteTiff(path, spec, ConvertedRows(spec));
}

// A grey page of 8-bit samples, uncompressed, in strips of one row or tiles
// of the given side (at most 255 bytes each): their offsets are a hole in
// the file (all pointing at its start), their byte counts one byte each.
// With more than one plane, separate planes of the grey and extra samples.
bool ManyStriles(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t tileSide = 0,
                 std::uint32_t planes = 1)
{
    HandTiff t;
    TiffSpec spec;
    spec.width = static_cast<int>(width);
    spec.height = static_cast<int>(height);
    spec.samples = static_cast<int>(planes);
    spec.planar = planes > 1 ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
    PageTags(t, spec, 8);
    if (planes > 1)
        t.Tag(TIFFTAG_EXTRASAMPLES, TIFF_SHORT, planes - 1, HandTiff::Values(EXTRASAMPLE_UNSPECIFIED, 2, planes - 1));
    std::uint32_t striles = height * planes;
    if (tileSide > 0) {
        striles = ((width + tileSide - 1) / tileSide) * ((height + tileSide - 1) / tileSide) * planes;
        t.Tag(TIFFTAG_TILEWIDTH, TIFF_LONG, tileSide);
        t.Tag(TIFFTAG_TILELENGTH, TIFF_LONG, tileSide);
        t.ZeroTag(TIFFTAG_TILEOFFSETS, TIFF_SHORT, striles);
        t.Tag(TIFFTAG_TILEBYTECOUNTS, TIFF_BYTE, striles, std::string(striles, static_cast<char>(tileSide * tileSide)));
    } else {
        t.Tag(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1);
        t.ZeroTag(TIFFTAG_STRIPOFFSETS, TIFF_SHORT, striles);
        t.Tag(TIFFTAG_STRIPBYTECOUNTS, TIFF_BYTE, striles, std::string(striles, static_cast<char>(width)));
    }
    return t.Write(path);
}

// Sets the tags of the described page as WriteTiff does, extra samples
// included, for a page whose strips or tiles are written raw.
void SetPageTags(TIFF* t, const TiffSpec& spec)
{
    SetGreyPage(t, static_cast<std::uint32_t>(spec.width), static_cast<std::uint32_t>(spec.height),
                static_cast<std::uint16_t>(spec.compression));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(spec.samples));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(spec.photometric));
    const std::vector<std::uint16_t> kinds(static_cast<std::size_t>(spec.extraSamples), EXTRASAMPLE_UNASSALPHA);
    if (!kinds.empty())
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(kinds.size()), kinds.data());
}

// A page of pixelSamples 8-bit samples a pixel: the colour ones (CMYK or
// RGB), the rest extra.
TiffSpec ManySamplesSpec(int photometric, int pixelSamples, int width, int height, int compression)
{
    TiffSpec spec;
    spec.width = width;
    spec.height = height;
    spec.photometric = photometric;
    spec.samples = pixelSamples;
    spec.extraSamples = pixelSamples - (photometric == PHOTOMETRIC_SEPARATED ? 4 : 3);
    spec.compression = compression;
    return spec;
}

RowMaker ZeroRows(const TiffSpec& spec)
{
    const auto bytes = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.samples);
    return [bytes](int, unsigned char* row) { std::fill_n(row, bytes, 0); };
}

// A page of the described samples in one strip of zeros as libtiff writes
// it, row by row; or, not whole, with the coded bytes of its first row as
// that strip: its tags alone then declare the decode.
bool ManySamplesInOneStrip(const std::string& path, const TiffSpec& spec, bool whole)
{
    if (whole)
        return WriteTiff(path, spec, ZeroRows(spec));
    TiffSpec firstRow = spec;
    firstRow.height = 1;
    const std::string data = CodedStrile(path, firstRow, ZeroRows(firstRow));
    TiffHandle out(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (data.empty() || !out)
        return false;
    SetPageTags(out.get(), spec);
    TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(spec.height));
    return TIFFWriteRawStrip(out.get(), 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(data.size())) >= 0 &&
           TIFFWriteDirectory(out.get()) == 1;
}

// A page of the described samples whose strips of one row all point at the
// same coded row of zeros: the file stays small whatever the page decodes to.
bool ManySamplesInSharedRows(const std::string& path, const TiffSpec& spec)
{
    TiffSpec firstRow = spec;
    firstRow.height = 1;
    const std::string row = CodedStrile(path, firstRow, ZeroRows(firstRow));
    if (row.empty())
        return false;
    HandTiff t;
    PageTags(t, spec, 8);
    const auto extras = static_cast<std::uint32_t>(spec.extraSamples);
    t.Tag(TIFFTAG_EXTRASAMPLES, TIFF_SHORT, extras, HandTiff::Values(EXTRASAMPLE_UNASSALPHA, 2, extras));
    const auto strips = static_cast<std::uint32_t>(spec.height);
    const std::uint32_t at = t.Data(row);
    t.Tag(TIFFTAG_STRIPOFFSETS, TIFF_LONG, strips, HandTiff::Values(at, 4, strips));
    t.Tag(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1);
    t.Tag(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, strips, HandTiff::Values(row.size(), 4, strips));
    return t.Write(path);
}

// A page of the described samples in one tile of its size, whose few coded
// bytes libtiff writes without a buffer of the tile's size.
bool ManySamplesInOneTile(const std::string& path, const TiffSpec& spec)
{
    TiffHandle out(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!out)
        return false;
    SetPageTags(out.get(), spec);
    TIFFSetField(out.get(), TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(spec.width));
    TIFFSetField(out.get(), TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(spec.height));
    char data[16] = {};
    return TIFFWriteBufferSetup(out.get(), nullptr, 1 << 16) == 1 &&
           TIFFWriteRawTile(out.get(), 0, data, sizeof data) >= 0 && TIFFWriteDirectory(out.get()) == 1;
}

// CMYK and 996 extra samples a pixel, 2000 x 1000 pixels in one LZMA strip:
// 2 GB of samples in 300 KB.
TiffSpec CmykOf1000Samples()
{
    return ManySamplesSpec(PHOTOMETRIC_SEPARATED, 1000, 2000, 1000, COMPRESSION_LZMA);
}

// A 24-bit BMP of width x height whose rows are a hole in the file: black.
bool BlackBmp(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    const std::uint64_t stride = (std::uint64_t{width} * 3 + 3) / 4 * 4;
    std::string bmp = "BM";
    auto le = [&bmp](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    le(54 + stride * height, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(width, 4);
    le(height, 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);                 // uncompressed
    le(stride * height, 4);
    le(2835, 4);              // 72 dpi
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    std::error_code error;
    if (!WriteBytes(path, bmp))
        return false;
    std::filesystem::resize_file(path, 54 + stride * height, error);
    return !error;
}

// A grey page in tiles of 16 x 16, libtiff's smallest.
bool SmallTiles(const std::string& path, int side)
{
    TiffSpec spec;
    spec.width = spec.height = side;
    spec.tileSide = 16;
    return WriteTiff(path, spec, [side](int y, unsigned char* row) {
        for (int x = 0; x < side; ++x)
            row[x] = static_cast<unsigned char>((x ^ y) & 0xFF);
    });
}

// A 1 x 1 PNG after copies of a chunk of the type whose data is head and
// then zeros up to length bytes, which are a hole in the file.
bool PngAfterSparseChunks(const std::string& path, const std::string& type, const std::string& head,
                          std::uint32_t length, std::size_t copies)
{
    const std::string png = OnePixelPng(path);
    if (png.empty())
        return false;
    std::string data = head;
    data.resize(length, '\0');
    const std::string crc = Be32(Crc32(type + data));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), kPngAfterHeader);
    for (std::size_t i = 0; i < copies; ++i) {
        const std::string start = Be32(length) + type + head;
        out.write(start.data(), static_cast<std::streamsize>(start.size()));
        out.seekp(length - static_cast<std::streamoff>(head.size()), std::ios::cur);
        out.write(crc.data(), static_cast<std::streamsize>(crc.size()));
    }
    out.write(png.data() + kPngAfterHeader, static_cast<std::streamsize>(png.size() - kPngAfterHeader));
    return static_cast<bool>(out.flush());
}

// Suggested palettes of entries of 8-bit samples (6 bytes each), named "x".
bool PngAfterPalettes(const std::string& path, std::uint32_t length, std::size_t copies)
{
    return PngAfterSparseChunks(path, "sPLT", std::string("x\0\x08", 3), 3 + (length - 3) / 6 * 6, copies);
}

bool PngAfterExif(const std::string& path, std::uint32_t length)
{
    return PngAfterSparseChunks(path, "eXIf", "MM\0*", length, 1);
}

bool SunRasterThenZeros(const std::string& path, std::uint32_t type)
{
    const std::vector<unsigned char> raster = EncodeSunRaster(SmallPicture());
    std::string bytes(raster.begin(), raster.end());
    bytes.replace(20, 4, Be32(type));
    return WriteThenZeros(path, bytes);
}

bool JpegThenZeros(const std::string& path)
{
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (!EncodeJpegToMemory(&jpeg, &size, SmallPicture(), 96, 96, 90))
        return false;
    const std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    std::free(jpeg);
    return WriteThenZeros(path, bytes);
}

} // namespace

const std::vector<CostFile>& CostFiles()
{
    using testsupport::JpegScan;
    static const std::vector<CostFile> files = {
        {"scans-at-the-limit.jpg",
         [](const std::string& p) { return WriteLargeJpeg(p, testsupport::DistinctScans(ScansAtTheLimit())); },
         Outcome::Taken, kSide, kSide},
        {"scans-past-the-limit.jpg",
         [](const std::string& p) { return WriteLargeJpeg(p, testsupport::DistinctScans(ScansAtTheLimit() + 1)); },
         Outcome::Refused, 0, 0, "JPEG: scans of more than 25000000 blocks in all"},
        {"one-scan-1000-times.jpg",
         [](const std::string& p) { return WriteLargeJpeg(p, testsupport::RepeatedScans(1000)); }, Outcome::Refused,
         0, 0, "JPEG: scans of more than 25000000 blocks in all"},
        {"cmyk-5-scans.jpg",
         [](const std::string& p) {
             return WriteLargeJpeg(p, {{0, 0, 0, 0, -1}, {1, 63, 0, 0, 0}, {1, 63, 0, 0, 1}, {1, 63, 0, 0, 2},
                                       {1, 63, 0, 0, 3}},
                                   4);
         },
         Outcome::RefusedAtOnce, 0, 0, "JPEG: a decode of 1100 MB is more than the 800 MB accepted"},
        {"zeros-after.jpg", JpegThenZeros, Outcome::Taken, kSmallWidth, kSmallHeight},
        {"core-header-top-down.bmp", [](const std::string& p) { return WriteBytes(p, CoreHeaderBmp()); },
         Outcome::RefusedAtOnce, 0, 0, "BMP: "},
        {"large-screen.gif", [](const std::string& p) { return WriteBytes(p, Gif(kSide, 0)); }, Outcome::Taken, kSide,
         kSide},
        {"16M-comment-blocks.gif", [](const std::string& p) { return WriteBytes(p, Gif(1, 16u << 20)); },
         Outcome::Taken, 1, 1},
        {"16-bit-rgba.png", WriteZeroPng, Outcome::Taken, kSide, kSide},
        {"2M-empty-chunks.png", [](const std::string& p) { return PngWithChunks(p, EmptyChunk(), 2u << 20); },
         Outcome::Taken, 1, 1},
        {"1000-text-chunks.png", [](const std::string& p) { return PngAfterTextChunks(p, 1000); }, Outcome::Taken,
         1, 1},
        {"deflate-grey.tif", [](const std::string& p) { return WriteZeroTiff(p, 1); }, Outcome::Taken, kSide, kSide},
        {"deflate-colour.tif", [](const std::string& p) { return WriteZeroTiff(p, 3); }, Outcome::Taken, kSide,
         kSide},
        {"40000-tile.tif", [](const std::string& p) { return OnePixelInLargeTile(p, 40000); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF tile: 40000 x 40000 pixels is more than"},
        {"65520-tile.tif", [](const std::string& p) { return OnePixelInLargeTile(p, 65520); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF tile: 65520 x 65520 pixels is more than"},
        {"jpeg-strips.tif", [](const std::string& p) { return JpegStripTiff(p, 10, 99); }, Outcome::Refused, 0, 0,
         "TIFF: JPEG: more than 64 scans"},
        {"zeros-after.ras", [](const std::string& p) { return SunRasterThenZeros(p, 1); }, Outcome::Taken,
         kSmallWidth, kSmallHeight},
        {"run-length-zeros-after.ras", [](const std::string& p) { return SunRasterThenZeros(p, 2); },
         Outcome::RefusedAtOnce, 0, 0, "Sun raster: type 2"},
        {"lab-one-row-strips.tif",
         [](const std::string& p) { return StripsOfOneRow(p, PHOTOMETRIC_CIELAB, kSide, kSide); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 10000 x 10000 pixels converted one by one is more than the"},
        {"logluv-one-row-strips.tif",
         [](const std::string& p) { return StripsOfOneRow(p, PHOTOMETRIC_LOGLUV, kSide, kSide); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 10000 x 10000 pixels converted one by one is more than the"},
        {"a4-lab-one-row-strips.tif",
         [](const std::string& p) { return StripsOfOneRow(p, PHOTOMETRIC_CIELAB, kA4Width, kA4Height); },
         Outcome::Taken, kA4Width, kA4Height},
        {"a4-logluv-one-strip.tif",
         [](const std::string& p) { return StripsOfOneRow(p, PHOTOMETRIC_LOGLUV, kA4Width, kA4Height, kA4Height); },
         Outcome::Taken, kA4Width, kA4Height},
        {"80000-strips.tif", [](const std::string& p) { return ManyStriles(p, 8, 80000); }, Outcome::RefusedAtOnce,
         0, 0, "TIFF: 80000 strips is more than the 65536 accepted for 8 x 80000 pixels"},
        {"1x1-tiles.tif", [](const std::string& p) { return ManyStriles(p, 300, 300, 1); }, Outcome::RefusedAtOnce,
         0, 0, "TIFF: tiles of 1 x 1 pixels are smaller than 16 x 16"},
        {"16x16-tiles.tif", [](const std::string& p) { return SmallTiles(p, 4200); }, Outcome::Taken, 4200, 4200},
        {"12-palette-chunks.png", [](const std::string& p) { return PngAfterPalettes(p, 8u << 20, 12); },
         Outcome::Taken, 1, 1},
        {"exif-chunk.png", [](const std::string& p) { return PngAfterExif(p, 64u << 20); }, Outcome::Taken, 1, 1},
        {"cmyk-996-extra-samples.tif",
         [](const std::string& p) { return ManySamplesInOneStrip(p, CmykOf1000Samples(), false); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 2000 x 1000 pixels of 1000 samples of 8 bits are 2000 MB to decode"},
        {"rgb-65532-extra-samples.tif",
         [](const std::string& p) {
             return ManySamplesInSharedRows(p, ManySamplesSpec(PHOTOMETRIC_RGB, 65535, 64, 2048, COMPRESSION_LZMA));
         },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 64 x 2048 pixels of 65535 samples of 8 bits are 8589 MB to decode"},
        {"65-gb-tile.tif",
         [](const std::string& p) {
             return ManySamplesInOneTile(p, ManySamplesSpec(PHOTOMETRIC_RGB, 65535, 1024, 1024, COMPRESSION_NONE));
         },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 1024 x 1024 pixels of 65535 samples of 8 bits in whole tiles are 68718 MB"},
        {"1M-strips-in-1000-planes.tif", [](const std::string& p) { return ManyStriles(p, 8, 1000, 0, 1000); },
         Outcome::RefusedAtOnce, 0, 0,
         "TIFF: 1000000 strips in 1000 planes is more than the 262144 accepted for 8 x 1000 pixels in the 4 planes read"},
        {"1000-scans.jpg", [](const std::string& p) { return WriteBytes(p, ProgressiveJpeg(640, 480, 3, 1000)); },
         Outcome::Refused, 0, 0, "JPEG: more than 64 scans"},
    };
    return files;
}

const std::vector<CostFile>& FullSizeCostFiles()
{
    static const std::vector<CostFile> files = {
        {"full-lab-one-strip.tif",
         [](const std::string& p) { return LabInOneStrip(p, kSide, kSide); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 10000 x 10000 pixels converted one by one is more than the"},
        {"full-logluv-one-strip.tif",
         [](const std::string& p) { return StripsOfOneRow(p, PHOTOMETRIC_LOGLUV, kSide, kSide, kSide); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 10000 x 10000 pixels converted one by one is more than the"},
        {"full-49M-strips.tif", [](const std::string& p) { return ManyStriles(p, 1, 49'000'000); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 49000000 strips is more than the"},
        {"full-100M-strips.tif", [](const std::string& p) { return ManyStriles(p, 1, 100'000'000); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 100000000 strips is more than the"},
        {"full-7000-in-1x1-tiles.tif", [](const std::string& p) { return ManyStriles(p, 7000, 7000, 1); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: tiles of 1 x 1 pixels are smaller than 16 x 16"},
        {"full-120-palette-chunks.png", [](const std::string& p) { return PngAfterPalettes(p, 8u << 20, 120); },
         Outcome::Taken, 1, 1},
        {"full-exif-chunk.png", [](const std::string& p) { return PngAfterExif(p, 400u << 20); }, Outcome::Taken, 1,
         1},
        {"full-cmyk-996-extra-samples.tif",
         [](const std::string& p) { return ManySamplesInOneStrip(p, CmykOf1000Samples(), true); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 2000 x 1000 pixels of 1000 samples of 8 bits are 2000 MB to decode"},
        {"full-49M-strips-in-1000-planes.tif", [](const std::string& p) { return ManyStriles(p, 1, 49000, 0, 1000); },
         Outcome::RefusedAtOnce, 0, 0, "TIFF: 49000000 strips in 1000 planes is more than the"},
        // Taken, but too tall for a JPEG file or page: docprobe fails after reading.
        {"full-1x10M.bmp", [](const std::string& p) { return BlackBmp(p, 1, 10'000'000); }, Outcome::Taken, 1,
         10'000'000},
        {"full-1x99M.bmp", [](const std::string& p) { return BlackBmp(p, 1, 99'000'000); }, Outcome::Taken, 1,
         99'000'000},
        {"full-100x100000-one-row-strips.tif",
         [](const std::string& p) {
             TiffSpec spec;
             spec.width = 100;
             spec.height = 100'000;
             spec.rowsPerStrip = 1;
             return WriteTiff(p, spec, [](int y, unsigned char* row) { std::fill_n(row, 100, y & 0xFF); });
         },
         Outcome::Taken, 100, 100'000},
    };
    return files;
}

} // namespace imagingtest
