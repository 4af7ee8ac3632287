/*
 * Makes PNG, TIFF and progressive JPEG files for tests with libpng, libtiff and libjpeg, and lays
 * out one kind of TIFF by hand. WritePng and WriteTiff ask the caller's RowMaker for rows as they
 * go, into a small reused buffer, while ProgressiveJpeg builds the whole picture in memory.
 * HandTiff works in two stages: Tag, ZeroTag and Data collect entries and hand out offsets from
 * m_end, then Write sorts the entries and puts everything in place. Data returns its offset at
 * once, so a tag added later can point at it.
 */
#include "imaging/PictureFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace imagingtest {
namespace {

// No C++ object lives across libpng's jump back.
bool WritePngRows(png_structp png, png_infop info, FILE* file, const PngSpec* spec, const RowMaker* rows,
                  unsigned char* row)
{
    // libpng's default error handler jumps here, so this must come before the other libpng calls.
    // The structs are left to WritePng, which destroys them on both outcomes.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, spec->level);
    // With no filter, the inflated data of a picture that is not interlaced is a zero byte and
    // then the row maker's bytes, line after line.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec->width), static_cast<png_uint_32>(spec->height),
                 spec->bitDepth, spec->colourType, spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 256 is the most a PNG palette can hold, and the loop stops there whatever the spec gives.
    png_color palette[256];
    for (size_t i = 0; i < spec->palette.size() && i < 256; ++i)
        palette[i] = {spec->palette[i][0], spec->palette[i][1], spec->palette[i][2]};
    if (spec->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, static_cast<int>(spec->palette.size()));
    png_text text{};
    // The text has to be set before png_write_info, which writes it ahead of the pixels. Set
    // later, it would land after them.
    if (!spec->zText.empty()) {
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>(spec->zText.data());
        text.text_length = spec->zText.size();
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // For Adam7 this returns 7, and libpng picks the pixels of each pass out of full rows. The
    // whole picture is therefore given once per pass: 10 rows make 70 calls of the row maker,
    // which must give the same row y every time.
    const int passes = spec->interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < spec->height; ++y) {
            (*rows)(y, row);
            png_write_row(png, row);
        }
    png_write_end(png, info);
    return true;
}

// pub comes first so that JumpOnJpegError can cast libjpeg's error pointer back to this struct.
struct JpegJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JumpOnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegJump*>(cinfo->err)->jump, 1);
}

// No C++ object lives across libjpeg's jump back; *out is malloc'd by it.
bool CompressProgressive(jpeg_compress_struct* cinfo, JpegJump* err, int width, int height, int components,
                         const jpeg_scan_info* script, int scans, const unsigned char* pixels, unsigned char** out,
                         unsigned long* size)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = JumpOnJpegError;
    // Set before jpeg_create_compress, so errors from creation on land here, including a scan
    // script that libjpeg refuses.
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, out, size);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = components;
    // Any count other than 1 is declared as RGB, so colour needs exactly 3 components.
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 90, TRUE);
    // jpeg_set_defaults clears the scan script, so it is set afterwards. libjpeg keeps the pointer
    // rather than a copy: the array must live until jpeg_finish_compress. No progressive flag is
    // needed, because a first scan of the DC coefficient alone selects that mode.
    cinfo->scan_info = script;
    cinfo->num_scans = scans;
    jpeg_start_compress(cinfo, TRUE);
    const auto step = static_cast<std::size_t>(cinfo->image_width) * static_cast<std::size_t>(cinfo->input_components);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg's row type is not const although it only reads the samples here, hence the cast.
        // next_scanline moves on with each write and so picks the next row.
        auto* row = const_cast<JSAMPROW>(pixels + cinfo->next_scanline * step);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

// Builds the full scan script first, then uses its first scans entries, so a lower count gives a
// file whose later bits or coefficients are left out. Three components allow 11 + 63 * 3 * 11 =
// 2090 scans.
std::string ProgressiveJpeg(int width, int height, int components, int scans)
{
    constexpr int kTopBit = 10; // the highest successive approximation libjpeg writes for 8-bit samples
    std::vector<jpeg_scan_info> script;
    // Appends the 11 scans of one coefficient: the first sends the value without its low 10 bits
    // (Ah 0, Al 10), then each refinement adds one bit, from Ah 10, Al 9 down to Ah 1, Al 0.
    // libjpeg wants Ah to equal the Al of the scan before.
    auto bandBitByBit = [&](int count, int component, int coefficient) {
        // Only the first count indices are used: 0, 1, 2 for the shared DC scans of a colour
        // picture, and just component for an AC scan.
        jpeg_scan_info first{count, {component, 1, 2, 3}, coefficient, coefficient, 0, kTopBit};
        script.push_back(first);
        for (int bit = kTopBit - 1; bit >= 0; --bit) {
            jpeg_scan_info refine = first;
            refine.Ah = bit + 1;
            refine.Al = bit;
            script.push_back(refine);
        }
    };
    // DC goes first because libjpeg refuses AC scans of a component whose DC has not been sent. It
    // may cover all components in one scan, while a progressive AC scan may hold only one, hence
    // the inner loop below.
    bandBitByBit(components, 0, 0);
    for (int k = 1; k < 64; ++k)
        for (int c = 0; c < components; ++c)
            bandBitByBit(1, c, k);
    // Asking for more scans than the script holds gives an empty string, before any pixels are
    // made.
    if (scans > static_cast<int>(script.size()))
        return {};
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * components);
    // Each component is a ramp of its own slope, wrapping at 256: x = 10, y = 5 gives 20, 30 and
    // 40 for the three components.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<unsigned char>((x * (c + 1) + y * 2) & 0xFF);
    jpeg_compress_struct cinfo{};
    JpegJump err{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    if (CompressProgressive(&cinfo, &err, width, height, components, script.data(), scans, pixels.data(), &out,
                            &size))
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    // The buffer comes from libjpeg's malloc, so it goes back through free once jpeg holds a copy.
    std::free(out);
    return jpeg;
}

// Works bit by bit without a table, starting from all ones and inverting at the end. Empty input
// therefore gives 0.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits of
        // crc.
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool WritePng(const std::string& path, const PngSpec& spec, const RowMaker& rows)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    // Null handlers select libpng's own, whose error handler jumps to the setjmp in WritePngRows.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int channels = spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : spec.colourType == PNG_COLOR_TYPE_RGB     ? 3
                         : spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    // Samples are packed and the row is rounded up to whole bytes: 10 pixels of 1 bit need (10 +
    // 7) / 8 = 2. Palette and grey pictures have one channel.
    std::vector<unsigned char> row((static_cast<size_t>(spec.width) * channels * spec.bitDepth + 7) / 8);
    const bool ok = info && WritePngRows(png, info, file.get(), &spec, &rows, row.data());
    png_destroy_write_struct(&png, &info);
    return ok;
}

// TIFFSetField is variadic, so the casts must give the exact type libtiff reads for each tag.
// Orientation, strips and tiles are not set here; WriteTiff adds them.
void SetTiffPageTags(TIFF* t, const TiffSpec& spec)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(spec.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(spec.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(spec.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(spec.samples));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(spec.photometric));
    TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(spec.compression));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(spec.planar));
    // Extra samples are counted within samples, so red, green, blue and alpha is samples 4 with
    // extraSamples 1. libtiff refuses more extras than samples, so the sample count has to be set
    // before this.
    if (spec.extraSamples > 0) {
        std::vector<std::uint16_t> kinds(static_cast<size_t>(spec.extraSamples), EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(spec.extraSamples), kinds.data());
    }
}

bool WriteTiff(const std::string& path, const TiffSpec& spec, const RowMaker& rows)
{
    // The handle closes itself on every return, including the early ones after a failed write.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF* t = tif.get();
    SetTiffPageTags(t, spec);
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(spec.orientation));
    if (!spec.colourMap.empty()) {
        // The map is three runs of equal length: 768 values give 256 entries, with green from
        // index 256 and blue from 512. libtiff reads 2 to the power of bits from each run, so the
        // map must be that long and the bits already set.
        const size_t entries = spec.colourMap.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, spec.colourMap.data(), spec.colourMap.data() + entries,
                     spec.colourMap.data() + 2 * entries);
    }
    // Lets the row maker give RGB while the file stores YCbCr: the codec converts. This tag and
    // the two below belong to a codec, so they exist only once the compression is set.
    if (spec.compression == COMPRESSION_JPEG && spec.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (spec.compression == COMPRESSION_LZMA)
        TIFFSetField(t, TIFFTAG_LZMAPRESET, 0); // the fastest: large pages of zeros take seconds else
    if (spec.compression == COMPRESSION_SGILOG || spec.compression == COMPRESSION_SGILOG24)
        TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    // With separate planes a row holds one sample per pixel and the page is written once per
    // plane. Otherwise there is one pass over rows of all samples.
    const int planes = spec.planar == PLANARCONFIG_SEPARATE ? spec.samples : 1;
    const int rowSamples = spec.planar == PLANARCONFIG_SEPARATE ? 1 : spec.samples;
    const size_t rowBytes = (static_cast<size_t>(spec.width) * rowSamples * spec.bits + 7) / 8;
    if (spec.tileSide == 0) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     static_cast<std::uint32_t>(spec.rowsPerStrip > 0 ? spec.rowsPerStrip : spec.height));
        std::vector<unsigned char> row(rowBytes);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < spec.height; ++y) {
                // For height 100, row 3 of plane 2 is asked for as 203. libtiff itself gets the
                // row and the plane as two numbers.
                rows(y + p * spec.height, row.data());
                if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p)) < 0)
                    return false;
            }
        // The directory is written here because TIFFClose returns nothing, so a failure at that
        // point could not be reported.
        return TIFFWriteDirectory(t) == 1;
    }
    // Tiles of whole rows cut in pieces; the last ones run past the page.
    const int side = spec.tileSide;
    // The TIFF format wants tile sides that are multiples of 16. That also makes each tile start
    // on a byte, which the copying below relies on.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(side));
    TIFFSetField(t, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(side));
    const size_t pixelBits = static_cast<size_t>(rowSamples) * spec.bits;
    const size_t tileRowBytes = (side * pixelBits + 7) / 8;
    std::vector<unsigned char> band(rowBytes * side), tile(tileRowBytes * side);
    for (int p = 0; p < planes; ++p)
        for (int top = 0; top < spec.height; top += side) {
            // Clears the rows of the band before, so that in the last band the rows below the page
            // are zero.
            std::fill(band.begin(), band.end(), 0);
            for (int r = 0; r < side && top + r < spec.height; ++r)
                rows(top + r + p * spec.height, band.data() + r * rowBytes);
            for (int left = 0; left < spec.width; left += side) {
                std::fill(tile.begin(), tile.end(), 0);
                // The last tile of a row takes what is left. For width 100, side 64 and three
                // 8-bit samples, a row has 300 bytes and a tile row 192: the second tile starts at
                // byte 192 and gets 108, and the rest stays zero.
                const size_t from = left * pixelBits / 8;
                const size_t count = std::min(tileRowBytes, rowBytes - from);
                for (int r = 0; r < side; ++r)
                    std::copy_n(band.begin() + static_cast<std::ptrdiff_t>(r * rowBytes + from), count,
                                tile.begin() + static_cast<std::ptrdiff_t>(r * tileRowBytes));
                if (TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                  0, static_cast<std::uint16_t>(p)) < 0)
                    return false;
            }
        }
    return TIFFWriteDirectory(t) == 1;
}

namespace {

// Bytes per value of a TIFF type. A rational is two 32-bit numbers, hence 8, and single-byte types
// such as TIFF_BYTE and TIFF_ASCII take the default.
int TypeBytes(std::uint16_t type)
{
    switch (type) {
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
        return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
        return 8;
    default:
        return 1;
    }
}

} // namespace

// The low byte goes first: value 0x1234 in 2 bytes gives 34 12. Bits above the width are dropped,
// a count of 0 gives an empty string, and bytes must not exceed 8, the size of value.
std::string HandTiff::Values(std::uint64_t value, int bytes, std::uint32_t count)
{
    std::string one;
    for (int i = 0; i < bytes; ++i)
        one += static_cast<char>((value >> (8 * i)) & 0xFF);
    std::string all;
    all.reserve(one.size() * count);
    for (std::uint32_t i = 0; i < count; ++i)
        all += one;
    return all;
}

// Hands out the next free offset and moves m_end to the next even one: 5 bytes take 6. m_end is
// 64-bit, but the offset returned has 32 bits as in a classic TIFF, so pieces must start below 4
// GiB.
std::uint32_t HandTiff::Reserve(std::uint64_t bytes)
{
    const std::uint64_t at = m_end;
    m_end += (bytes + 1) & ~std::uint64_t{1}; // values start on a word
    return static_cast<std::uint32_t>(at);
}

std::uint32_t HandTiff::Data(const std::string& bytes)
{
    const std::uint32_t at = Reserve(bytes.size());
    m_pieces.push_back({at, bytes});
    return at;
}

void HandTiff::Tag(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& values)
{
    if (values.size() <= 4) {
        std::string inline_ = values + std::string(4 - values.size(), '\0');
        std::uint32_t value = 0;
        // Reads the four padded bytes as a little-endian number, so that Write, which puts value
        // out low byte first, restores the same bytes. A SHORT of 8 is 08 00, padded to 08 00 00
        // 00, and becomes 8.
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(inline_[static_cast<std::size_t>(i)]);
        m_entries.push_back({tag, type, count, value});
    } else {
        m_entries.push_back({tag, type, count, Data(values)});
    }
}

void HandTiff::Tag(std::uint16_t tag, std::uint16_t type, std::uint32_t value)
{
    Tag(tag, type, 1, Values(value, TypeBytes(type), 1));
}

void HandTiff::ZeroTag(std::uint16_t tag, std::uint16_t type, std::uint32_t count)
{
    // Multiplied in 64 bits because large counts are the point: 0x40000000 LONGs are 2^32 bytes,
    // which would be 0 in 32 bits. No piece is stored, so the space costs no memory here.
    const std::uint64_t bytes = std::uint64_t{count} * static_cast<std::uint64_t>(TypeBytes(type));
    m_entries.push_back({tag, type, count, bytes <= 4 ? 0 : Reserve(bytes)});
}

bool HandTiff::Write(const std::string& path) const
{
    std::vector<Entry> entries = m_entries;
    // TIFF wants entries in ascending order of tag. Sorting a copy lets callers add tags in any
    // order and keeps Write const.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // The byte order mark, the number 42, the offset 8 of the directory and its entry count. The
    // directory starts right after this 8-byte header.
    std::string head = "II" + Values(42, 2, 1) + Values(8, 4, 1) + Values(entries.size(), 2, 1);
    for (const Entry& e : entries)
        head += Values(e.tag, 2, 1) + Values(e.type, 2, 1) + Values(e.count, 4, 1) + Values(e.value, 4, 1);
    head += Values(0, 4, 1); // no next directory
    // Data starts at 4096, so the directory must end by then. It takes 14 + 12 bytes per entry, so
    // 340 entries fit (4094 bytes) and 341 do not.
    if (head.size() > 4096)
        return false;
    {
        // The stream lives in its own block so that it is closed before the file is resized.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        for (const Piece& p : m_pieces) {
            out.seekp(static_cast<std::streamoff>(p.offset));
            out.write(p.bytes.data(), static_cast<std::streamsize>(p.bytes.size()));
        }
        if (!out.flush())
            return false;
    }
    std::error_code error;
    // Brings the file to its full length, since a hole at the end was never written. The added
    // part reads as zeros.
    std::filesystem::resize_file(path, m_end, error);
    return !error;
}

} // namespace imagingtest
