/*
 * Decodes simple BMP files directly and checks the declared size of the others. Both entry points
 * read the headers at the start of the file, assemble the little-endian fields by hand and compare
 * the declared picture with the pixel cap and the file's length. The direct reader first decides
 * whether the kind is one it handles, then validates, then allocates, and only then streams rows
 * in stored order. The checking function decodes no pixels and also understands the short 12-byte
 * header.
 */
#include "imaging/formats/BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/PictureCap.h"
#include "imaging/formats/ReadAt.h"
#include "platform/MemoryTuning.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40; // the smallest header with a compression field
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2's: 16-bit width and height, no compression

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters. The casts come before the shifts because a byte promoted to int could overflow when
// shifted by 24.
std::uint32_t GetLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

unsigned GetLe16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// The return value lets ReadPlainBmp refuse in one statement; CheckBmpSize uses only the message.
PlainBmp Refuse(std::string& error, const std::string& why)
{
    error = "BMP: " + why;
    return PlainBmp::Refused;
}

} // namespace

PlainBmp ReadPlainBmp(int fd, std::int64_t fileSize, cv::Mat& image, std::string& error)
{
    unsigned char header[kFileHeaderSize + kInfoHeaderSize];
    // Files under 54 bytes are left as NotPlain with error untouched, since a shorter header may
    // still belong to a kind handled elsewhere.
    if (fileSize < static_cast<std::int64_t>(sizeof header) || !ReadAllAt(fd, header, sizeof header, 0) ||
        header[0] != 'B' || header[1] != 'M')
        return PlainBmp::NotPlain;
    const unsigned char* info = header + kFileHeaderSize;
    const std::uint32_t pixelOffset = GetLe32(header + 10);
    const std::uint32_t infoSize = GetLe32(info);
    const auto width = static_cast<std::int32_t>(GetLe32(info + 4));
    const auto height = static_cast<std::int32_t>(GetLe32(info + 8));
    const unsigned planes = GetLe16(info + 12);
    const unsigned bits = GetLe16(info + 14);
    const std::uint32_t compression = GetLe32(info + 16);
    const std::uint32_t coloursUsed = GetLe32(info + 32);
    // The kind is settled before any size is judged, so an odd size in an unsupported kind is not
    // reported as damage here.
    if (infoSize < kInfoHeaderSize || planes != 1 || compression != kUncompressed || (bits != 24 && bits != 8))
        return PlainBmp::NotPlain;

    // A negative height marks rows stored from the top down.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return Refuse(error, "no pixels");
    // INT32_MIN has no positive counterpart in 32 bits, which is why it was refused before this
    // call.
    const int rows = std::abs(height);
    if (!FitsPictureCap("BMP", width, rows, &error))
        return PlainBmp::Refused;
    // Stored rows are padded to a multiple of four bytes. At 24 bits a width of 5 gives (120 + 31)
    // / 32 * 4 = 16 bytes, 15 of them pixels.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
    if (static_cast<std::int64_t>(pixelOffset) + stride * rows > fileSize)
        return Refuse(error, "the file is cut short");

    ColourTable table;
    if (bits == 8) {
        // A count of zero means the full 256 entries. The table follows the info header, whatever
        // that header's size, and must end at or before the pixels.
        const std::uint32_t entries = coloursUsed == 0 ? 256 : coloursUsed;
        const std::int64_t tableOffset = static_cast<std::int64_t>(kFileHeaderSize) + infoSize;
        if (entries > 256 || tableOffset + 4 * entries > pixelOffset)
            return Refuse(error, "colour table of " + std::to_string(coloursUsed) + " entries");
        // Each entry takes four bytes: blue, green, red and one that is ignored.
        unsigned char quads[4 * 256];
        if (!ReadAllAt(fd, quads, 4 * entries, tableOffset))
            return Refuse(error, "the file cannot be read");
        for (std::uint32_t i = 0; i < entries; ++i)
            table.Set(static_cast<int>(i), quads[4 * i], quads[4 * i + 1], quads[4 * i + 2]);
    }

    // The table has to be complete by now, because whether it is all grey decides the channel
    // count.
    image.create(rows, width, bits == 8 && table.grey ? CV_8UC1 : CV_8UC3);
    platform::PreferHugePages(image.data, static_cast<std::size_t>(image.dataend - image.datastart));
    std::vector<unsigned char> indices(bits == 8 ? static_cast<std::size_t>(width) : 0);
    // Rows in the order they are stored, through blocks of the file: a
    // narrow picture's rows are a few bytes each.
    const std::size_t rowBytes = bits == 24 ? static_cast<std::size_t>(width) * 3 : indices.size();
    FileBlocks file(fd, pixelOffset);
    for (int r = 0; r < rows; ++r) {
        // With a positive height the bottom row is stored first: of three rows, r = 0 goes to row
        // 2.
        unsigned char* dst = image.ptr<unsigned char>(height > 0 ? rows - 1 - r : r);
        // Colour rows are stored blue, green, red: straight into place.
        if (file.Read(bits == 24 ? dst : indices.data(), rowBytes) != rowBytes) {
            // Drops the partly filled picture, so a refusal leaves no half-read image with the
            // caller.
            image.release();
            return Refuse(error, "the file cannot be read");
        }
        // Steps over the row padding, one byte for the 24-bit row of width 5, so the next read
        // starts on a row.
        file.Skip(static_cast<std::uint64_t>(stride) - rowBytes);
        if (bits == 8)
            table.Expand(indices.data(), width, dst);
    }
    return PlainBmp::Read;
}

bool CheckBmpSize(int fd, std::int64_t fileSize, std::string& error)
{
    unsigned char header[kFileHeaderSize + kInfoHeaderSize] = {};
    // The short header needs only 14 + 12 = 26 bytes, so a file under 54 bytes can still pass; the
    // longer header is accepted only if all 54 were read.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(fileSize, sizeof header));
    if (wanted < kFileHeaderSize + kCoreHeaderSize || !ReadAllAt(fd, header, wanted, 0)) {
        Refuse(error, "the header is cut short");
        return false;
    }
    const unsigned char* info = header + kFileHeaderSize;
    const std::uint32_t pixelOffset = GetLe32(header + 10);
    const std::uint32_t infoSize = GetLe32(info);
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;
    std::uint32_t compression = kUncompressed;
    if (infoSize == kCoreHeaderSize) {
        // Qt reads the two sides as signed, so a negative height counts as rows stored top-down here too.
        width = static_cast<std::int16_t>(GetLe16(info + 4));
        height = static_cast<std::int16_t>(GetLe16(info + 6));
        bits = GetLe16(info + 10);
    } else if (infoSize >= kInfoHeaderSize && wanted == sizeof header) {
        width = static_cast<std::int32_t>(GetLe32(info + 4));
        height = static_cast<std::int32_t>(GetLe32(info + 8));
        bits = GetLe16(info + 14);
        compression = GetLe32(info + 16);
    } else {
        Refuse(error, "header of " + std::to_string(infoSize) + " bytes");
        return false;
    }
    // Height is held in 64 bits here, so even the lowest 32-bit value can be negated.
    height = std::abs(height);
    if (width <= 0 || height == 0) {
        Refuse(error, "no pixels");
        return false;
    }
    if (!FitsPictureCap("BMP", width, height, &error))
        return false;
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    // Only rows stored at full length have a size that follows from width and height. Compressed
    // rows may be shorter, so their files skip this test.
    if ((compression == kUncompressed || compression == kBitFields) && pixelOffset + stride * height > fileSize) {
        Refuse(error, "the file is cut short");
        return false;
    }
    return true;
}
