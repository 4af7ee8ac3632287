#pragma once
// Uncompressed BMP files of 24 bits per pixel, or 8 with a colour table, read
// straight from the file into an image matrix. Qt's reader goes through 32-bit
// pixels and a conversion, which on a 12-megapixel capture costs more than
// compressing it to JPEG; every other kind of BMP is left to Qt, once its
// size is known.
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

enum class PlainBmp {
    NotPlain, // not a BMP, or a kind left to Qt (compressed, 1, 4, 16 or 32 bits)
    Read,     // the picture is in the image
    Refused,  // a damaged or cut-off file, or more than the pixel cap
};

// Reads from fd, an open file of fileSize bytes. One channel for an 8-bit file
// whose colours are all grey, else three in blue, green, red order. A picture
// above the loader's pixel cap is refused from its header, before the pixels
// are allocated. On Refused the cause is in error.
PlainBmp ReadPlainBmp(int fd, std::int64_t fileSize, cv::Mat& image, std::string& error);

// For the kinds left to Qt, whose reader cannot always tell the size before
// it allocates the pixels: the size the header declares (any header, top-down
// rows included), checked against the loader's pixel cap, and for
// uncompressed rows against the file's length. False, with the cause in
// error, when the picture cannot be read within those.
bool CheckBmpSize(int fd, std::int64_t fileSize, std::string& error);
