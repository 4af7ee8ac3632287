/*
 * Lays out an 8-bit image as an uncompressed TGA file in one buffer and hands it to the file
 * writer. The buffer starts zero-filled, so header and footer bytes not set here stay zero. The
 * save function tests the sides itself before encoding, because the encoder answers every
 * unsuitable image with the same empty result and no cause.
 */
#include "imaging/formats/TgaWriter.h"

#include <cstring>

#include <climits>

#include "foundation/FileHelpers.h"
#include "foundation/StatusCodes.h"
#include "platform/WriteFailure.h"

namespace {

constexpr size_t kHeaderSize = 18;
// Marks a file of the format's second edition (no extension or developer area).
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";

void PutLe16(unsigned char* p, unsigned value)
{
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

} // namespace

std::vector<unsigned char> EncodeTga(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U)
        return {};
    const int channels = image.channels();
    if ((channels != 1 && channels != 3) || image.cols > kMaxTgaSide || image.rows > kMaxTgaSide)
        return {};
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
    // Header, rows, then a 26-byte footer: 8 zero bytes for the two area offsets and 18 for the
    // signature, whose closing zero sizeof counts.
    std::vector<unsigned char> out(kHeaderSize + rowBytes * image.rows + 8 + sizeof kFooterSignature, 0);
    unsigned char* header = out.data();
    header[2] = channels == 3 ? 2 : 3; // uncompressed true colour / uncompressed grey
    PutLe16(header + 12, static_cast<unsigned>(image.cols));
    PutLe16(header + 14, static_cast<unsigned>(image.rows));
    header[16] = static_cast<unsigned char>(channels * 8);
    header[17] = 0; // rows stored from the bottom up, the format's usual order
    unsigned char* dst = out.data() + kHeaderSize;
    for (int y = image.rows - 1; y >= 0; --y, dst += rowBytes)
        std::memcpy(dst, image.ptr<unsigned char>(y), rowBytes); // pixels are stored blue, green, red
    // The loop leaves dst just past the last row written, where the footer begins.
    std::memcpy(dst + 8, kFooterSignature, sizeof kFooterSignature);
    return out;
}

bool SaveTga(const std::string& path, const cv::Mat& image, platform::WriteFailure* why)
{
    if (image.rows > kMaxTgaSide || image.cols > kMaxTgaSide) {
        platform::NoteFailure(why, platform::TooLargeForFormat(image.rows > kMaxTgaSide, "TGA", kMaxTgaSide));
        return false;
    }
    std::vector<unsigned char> bytes = EncodeTga(image);
    // Sides within the limit can still give too many bytes for the int length: 30000 x 30000 in
    // colour needs about 2.7 billion.
    return !bytes.empty() && bytes.size() <= INT_MAX &&
           WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), path, why) == status::kOk;
}
