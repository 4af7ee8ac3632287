/*
 * Turns 8-bit images into Sun raster bytes and back. The encoder builds the header, a grey map for
 * one-channel images and the padded rows in one buffer, which the save function hands to the file
 * writer. Decoding from memory and from an open file share one routine: each wraps its source in a
 * callback that delivers or skips the next bytes, so the map and rows must be asked for in file
 * order. The header is checked before the pixels are allocated, and a refusal comes back as an
 * empty image.
 */
#include "imaging/formats/SunRaster.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "foundation/FileHelpers.h"
#include "foundation/StatusCodes.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/PictureCap.h"
#include "imaging/formats/ReadAt.h"

namespace {

constexpr std::uint32_t kMagic = 0x59a66a95;
constexpr std::size_t kHeaderSize = 32;
// Header types read: the old one (its length may be 0) and the standard one.
constexpr std::uint32_t kTypeOld = 0;
constexpr std::uint32_t kTypeStandard = 1;
// Colour maps: none, or all red values, then all green, then all blue.
constexpr std::uint32_t kMapNone = 0;
constexpr std::uint32_t kMapEqualRgb = 1;

std::uint32_t GetBe32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift: as a plain int, a first byte of 0x80 or
    // more shifted by 24 would not fit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

cv::Mat Refuse(std::string* error, const std::string& why)
{
    if (error)
        *error = "Sun raster: " + why;
    return {};
}

} // namespace

std::vector<unsigned char> EncodeSunRaster(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U)
        return {};
    const int channels = image.channels();
    if (channels != 1 && channels != 3)
        return {};
    const std::size_t pixelBytes = static_cast<std::size_t>(image.cols) * channels;
    // Rounds up to an even byte count: 5 pixels of 3 channels take 15 bytes and are stored in 16.
    // The spare byte stays zero because the buffer starts zero-filled and only pixelBytes are
    // copied.
    const std::size_t rowBytes = (pixelBytes + 1) & ~std::size_t(1);
    const std::size_t mapBytes = channels == 1 ? 3 * 256 : 0;
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(image.rows);
    // The header holds the data length in 32 bits, so a longer one could not be written there.
    if (dataBytes > UINT32_MAX)
        return {};
    std::vector<unsigned char> out(kHeaderSize + mapBytes + dataBytes, 0);
    unsigned char* p = out.data();
    PutBe32(p, kMagic);
    PutBe32(p + 4, static_cast<std::uint32_t>(image.cols));
    PutBe32(p + 8, static_cast<std::uint32_t>(image.rows));
    PutBe32(p + 12, static_cast<std::uint32_t>(channels * 8));
    PutBe32(p + 16, static_cast<std::uint32_t>(dataBytes));
    PutBe32(p + 20, kTypeStandard);
    PutBe32(p + 24, channels == 1 ? kMapEqualRgb : kMapNone);
    PutBe32(p + 28, static_cast<std::uint32_t>(mapBytes));
    p += kHeaderSize;
    for (std::size_t i = 0; i < mapBytes; ++i)
        *p++ = static_cast<unsigned char>(i % 256); // the same ramp for red, green and blue
    for (int y = 0; y < image.rows; ++y, p += rowBytes)
        std::memcpy(p, image.ptr<unsigned char>(y), pixelBytes); // blue, green, red as the format stores it
    return out;
}

bool SaveSunRaster(const std::string& path, const cv::Mat& image, platform::WriteFailure* why)
{
    const std::vector<unsigned char> bytes = EncodeSunRaster(image);
    // WriteWholeFile takes an int length: the check before the cast keeps it from overflowing, and
    // an image that could not be encoded never reaches the file.
    return !bytes.empty() && bytes.size() <= INT_MAX &&
           WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), path, why) == status::kOk;
}

namespace {

// Reads the file in order: the header, the map, the rows, each asked whole;
// with no place to put them, the bytes are skipped.
using ReadNext = std::function<bool(unsigned char* out, std::size_t size)>;

// The file of size bytes, its header checked before anything after it is read.
cv::Mat DecodeRaster(const ReadNext& read, std::uint64_t size, std::string* error)
{
    unsigned char header[kHeaderSize];
    if (size < kHeaderSize || !read(header, kHeaderSize) || GetBe32(header) != kMagic)
        return Refuse(error, "not a Sun raster file");
    const std::uint32_t width = GetBe32(header + 4);
    const std::uint32_t height = GetBe32(header + 8);
    const std::uint32_t depth = GetBe32(header + 12);
    const std::uint32_t type = GetBe32(header + 20);
    const std::uint32_t mapType = GetBe32(header + 24);
    const std::uint32_t mapBytes = GetBe32(header + 28);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return Refuse(error, "no pixels");
    if (!FitsPictureCap("Sun raster", width, height, error))
        return {};
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return Refuse(error, std::to_string(depth) + " bits per pixel");
    if (type != kTypeOld && type != kTypeStandard)
        return Refuse(error, "type " + std::to_string(type) + " (run-length or other encoding)");
    if (mapType != kMapNone && mapType != kMapEqualRgb)
        return Refuse(error, "colour map type " + std::to_string(mapType));
    const std::size_t mapEntries = mapType == kMapEqualRgb ? mapBytes / 3 : 0;
    if (mapType == kMapEqualRgb && (mapBytes % 3 != 0 || mapEntries == 0 || mapEntries > 256))
        return Refuse(error, "colour map of " + std::to_string(mapBytes) + " bytes");
    // Bits are rounded up to whole 16-bit words: a 1-bit row of 17 pixels takes 4 bytes. The data
    // size is worked out from the sides and the header's own length is not read, so an old-type
    // file with 0 there decodes too.
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * depth + 15) / 16) * 2;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(rowBytes) * height;
    // The order matters: the first test ensures that the unsigned subtraction in the second cannot
    // wrap round.
    if (mapBytes > size - kHeaderSize || dataBytes > size - kHeaderSize - mapBytes)
        return Refuse(error, "the file is cut short");
    // A map of another type is passed over unread.
    std::vector<unsigned char> map(mapEntries * 3);
    // With an RGB map the second call skips 0 bytes; without one the map is empty and all mapBytes
    // are skipped, which leaves the reader at the first row.
    if (!read(map.data(), map.size()) || !read(nullptr, mapBytes - map.size()))
        return Refuse(error, "the file is cut short");

    // Pictures of 8 bits and below go through a colour table: the map, or
    // without one a grey ramp (8 bits) or white and black (1 bit, where a set
    // bit is black).
    ColourTable table;
    // With 2 entries the bytes are R0 R1 G0 G1 B0 B1, so entry 1 takes its blue from byte 5, green
    // from 3 and red from 1.
    for (std::size_t i = 0; i < mapEntries; ++i)
        table.Set(static_cast<int>(i), map[2 * mapEntries + i], map[mapEntries + i], map[i]);
    if (mapEntries == 0) {
        for (int i = 0; i < 256; ++i) {
            const auto grey = static_cast<unsigned char>(depth == 1 ? (i == 0 ? 255 : 0) : i);
            table.Set(i, grey, grey, grey);
        }
    }

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    cv::Mat image(h, w, depth <= 8 && table.grey ? CV_8UC1 : CV_8UC3);
    std::unique_ptr<unsigned char[]> src(new unsigned char[rowBytes]);
    std::vector<unsigned char> bits(depth == 1 ? static_cast<std::size_t>(w) : 0);
    for (int y = 0; y < h; ++y) {
        if (!read(src.get(), rowBytes))
            return Refuse(error, "the file is cut short");
        unsigned char* dst = image.ptr<unsigned char>(y);
        if (depth == 1) {
            // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1. Each pixel
            // becomes a byte of 0 or 1, an index for the colour table.
            for (int x = 0; x < w; ++x)
                bits[static_cast<std::size_t>(x)] = (src[static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
            table.Expand(bits.data(), w, dst);
        } else if (depth == 8) {
            table.Expand(src.get(), w, dst);
        } else {
            // Blue, green, red; 32-bit pixels carry a pad byte first.
            const std::size_t step = depth / 8;
            // At 32 bits pixel 2 starts at byte 8 and its colours come from bytes 9 to 11; at 24
            // bits there is no pad byte to step over.
            for (int x = 0; x < w; ++x)
                std::memcpy(dst + 3 * x, src.get() + step * static_cast<std::size_t>(x) + (step - 3), 3);
        }
    }
    return image;
}

} // namespace

cv::Mat DecodeSunRaster(const unsigned char* data, std::size_t size, std::string* error)
{
    if (!data)
        return Refuse(error, "not a Sun raster file");
    std::size_t at = 0;
    return DecodeRaster(
        [&](unsigned char* out, std::size_t n) {
            // The position never passes size, so this subtraction cannot wrap.
            if (n > size - at)
                return false;
            if (out)
                std::memcpy(out, data + at, n);
            at += n;
            return true;
        },
        size, error);
}

cv::Mat ReadSunRaster(int fd, std::uint64_t size, std::string* error)
{
    FileBlocks file(fd);
    return DecodeRaster(
        [&file](unsigned char* out, std::size_t n) {
            if (out)
                return file.Read(out, n) == n;
            // A skip reports success even past the end of the file; the missing bytes then show at
            // the next row read.
            file.Skip(n);
            return true;
        },
        size, error);
}
