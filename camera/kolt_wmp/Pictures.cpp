/*
 * Reads JPEG files whole and finds each picture's size by walking the marker segments up to the
 * frame header. LoadPictures sends each file through ReadFile, then JpegSize, then a comparison
 * with the sizes already taken. A file that fails one of these is reported and skipped, so one bad
 * file doesn't stop the rest. The order of the files decides which of two equal sizes is kept.
 */
#include "camera/kolt_wmp/Pictures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace kolt {
namespace {

// Frame sizes above this are refused (a real camera's largest is far below).
constexpr int kMaxSide = 16384;
constexpr std::streamsize kMaxFileBytes = 64 << 20;

int Read16(const unsigned char* p) { return p[0] << 8 | p[1]; }

// The size in the first start-of-frame segment; false when the markers run
// out, lie beyond the data or give an empty size.
bool JpegSize(const std::vector<unsigned char>& jpeg, int& width, int& height)
{
    const size_t n = jpeg.size();
    if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= n) {
        if (jpeg[at] != 0xFF)
            return false;
        const unsigned char marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker's two. A segment at 2 with length
        // 16 therefore ends at 2 + 2 + 16 = 20, where the next marker is expected.
        const size_t length = static_cast<size_t>(Read16(&jpeg[at + 2]));
        if (length < 2 || at + 2 + length > n)
            return false;
        // C4, C8 and CC lie in the same range but don't start a frame.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                  marker != 0xCC;
        if (startOfFrame) {
            // Two marker bytes, two length bytes and one precision byte come before the height at
            // 5 and the width at 7. A length of 7 guarantees that the last byte read, at + 8, is
            // inside the data.
            if (length < 7)
                return false;
            height = Read16(&jpeg[at + 5]);
            width = Read16(&jpeg[at + 7]);
            return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
        }
        at += 2 + length;
    }
    return false;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // The file was opened at its end, so the position is its size; reading needs the seek back to
    // 0.
    const std::streamsize size = in.tellg();
    if (size <= 0 || size > kMaxFileBytes)
        return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace

std::vector<Picture> LoadPictures(const std::vector<std::string>& files)
{
    std::vector<Picture> pictures;
    for (const std::string& file : files) {
        Picture picture;
        if (!ReadFile(file, picture.jpeg)) {
            std::fprintf(stderr, "libKolt_WMP: cannot read \"%s\"\n", file.c_str());
            continue;
        }
        if (!JpegSize(picture.jpeg, picture.width, picture.height)) {
            std::fprintf(stderr, "libKolt_WMP: \"%s\" is no JPEG picture\n", file.c_str());
            continue;
        }
        const bool sizeTaken = std::any_of(pictures.begin(), pictures.end(), [&](const Picture& p) {
            return p.width == picture.width && p.height == picture.height;
        });
        if (sizeTaken) {
            std::fprintf(stderr, "libKolt_WMP: \"%s\" repeats the size %dx%d; left out\n", file.c_str(),
                         picture.width, picture.height);
            continue;
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

} // namespace kolt
