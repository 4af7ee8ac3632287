#pragma once
// Picture files of the layouts other programs write, made with the formats'
// own libraries (libpng, libtiff) rather than our writers, row by row so that
// large ones cost little memory to make.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tiff; // libtiff's TIFF

namespace imagingtest {

// Fills the file row y (packed samples as the format stores them).
using RowMaker = std::function<void(int y, unsigned char* row)>;

struct PngSpec {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 2; // PNG_COLOR_TYPE_*
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette; // red, green, blue
    int level = 6;      // zlib's compression level
    std::string zText;  // when not empty, a compressed text chunk of it before the pixels
};

// The CRC-32 a PNG chunk ends in, of its type and data.
std::uint32_t Crc32(const std::string& bytes);

// Writes the file with libpng; rows of 16-bit samples are big-endian, as PNG
// stores them. False when libpng refuses.
bool WritePng(const std::string& path, const PngSpec& spec, const RowMaker& rows);

struct TiffSpec {
    int width = 0;
    int height = 0;
    int bits = 8;
    int samples = 1;
    int photometric = 1;  // PHOTOMETRIC_*
    int compression = 1;  // COMPRESSION_*
    int planar = 1;       // PLANARCONFIG_*
    int orientation = 1;  // ORIENTATION_*
    int rowsPerStrip = 0; // 0: the whole page in one strip
    int tileSide = 0;     // tiles of this side instead of strips
    int extraSamples = 0; // unassociated alpha
    std::vector<std::uint16_t> colourMap; // red, then green, then blue entries
};
// SGILog pages (LogLuv, LogL) are given rows of XYZ (or Y) floats, bits 32.

// Writes the file with libtiff. rows gives each row of all samples (for
// separate planes, one plane's row: row y of plane p is asked as y + p *
// height). False when libtiff refuses.
bool WriteTiff(const std::string& path, const TiffSpec& spec, const RowMaker& rows);

// Sets a page's size, samples, photometric, compression, planar
// configuration and extra samples as the TiffSpec gives them, on an open
// libtiff handle (a TIFF*).
void SetTiffPageTags(::tiff* t, const TiffSpec& spec);

// A progressive JPEG of the given size (grey for one component, else
// colour) made by libjpeg from a smooth picture, in a progression of the
// given count of scans that libjpeg writes and reads without complaint:
// the DC coefficients bit by bit, then each AC coefficient of each
// component alone, bit by bit (at most 11 + 693 a component). Empty when
// not made.
std::string ProgressiveJpeg(int width, int height, int components, int scans);

// A classic little-endian TIFF of one directory laid out by hand, for what
// libtiff's writer does not make: strips that all point at the same bytes,
// arrays that are holes in the file, tags of old kinds.
class HandTiff {
public:
    // A tag of the TIFF type (TIFF_SHORT, ...) whose count values are the
    // bytes given (little-endian), held in the entry when they fit.
    void Tag(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const std::string& values);
    // A tag of one value.
    void Tag(std::uint16_t tag, std::uint16_t type, std::uint32_t value);
    // A tag of count values of the type, all zero and never written: a hole
    // in the file.
    void ZeroTag(std::uint16_t tag, std::uint16_t type, std::uint32_t count);
    // Bytes stored after the directory, at the offset returned.
    std::uint32_t Data(const std::string& bytes);
    // count copies of the value, little-endian, in bytes bytes each.
    static std::string Values(std::uint64_t value, int bytes, std::uint32_t count);

    bool Write(const std::string& path) const;

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t value;  // or offset
    };
    struct Piece {
        std::uint64_t offset;
        std::string bytes;  // empty for a hole
    };
    std::uint32_t Reserve(std::uint64_t bytes);
    std::vector<Entry> m_entries;
    std::vector<Piece> m_pieces;
    std::uint64_t m_end = 4096;  // the directory stays below
};

} // namespace imagingtest
