#pragma once
// JPEG writing with the capture resolution in the JFIF header, and decoding of
// JPEG bytes. Images are 8-bit grey or blue-green-red. Nothing here throws or
// ends the process on bad data; failures come back as false or an empty image.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/formats/PictureCap.h"

namespace platform {
struct WriteFailure;
}

// Writes the image as a baseline JPEG file with the density unit dots per
// inch; each density is stored in 16 bits (taken modulo 65536). The file is
// written beside the target and renamed over it, so a failure leaves an older
// file whole; the folder must exist. On success *convertedPath (when given)
// holds the narrow path written; on failure *why (when given) the cause: the
// system's, or a side above kMaxJpegSide.
bool SaveJpegWithDpi(const cv::Mat& image, const std::wstring& path, int xDpi, int yDpi, int quality,
                     std::string* convertedPath = nullptr, platform::WriteFailure* why = nullptr);

// The same bytes in memory. On success *buffer is a block from malloc of *size
// bytes that the caller releases with free(); on failure nothing is left to
// free, and a side above kMaxJpegSide is named in *why (when given).
bool EncodeJpegToMemory(unsigned char** buffer, unsigned long* size, const cv::Mat& image, int xDpi, int yDpi,
                        int quality, platform::WriteFailure* why = nullptr);

// Most rows or columns the encoder takes: libjpeg's limit, a little below
// the 65535 the format's 16-bit sides hold.
constexpr int kMaxJpegSide = 65500;

// Largest picture the decoder accepts, in pixels.
constexpr long long kMaxJpegPixels = kMaxPicturePixels;

// Most scans a picture may have, and most 8 x 8 blocks its scans may take in
// all together. Every scan passes over the blocks of its components, so a
// few hundred bytes of scans without data would otherwise hold the decoder
// for minutes. Encoders stay far below: libjpeg's progressions have 6 scans
// for grey, 10 for colour and 18 for CMYK and pass over each block about 6
// times; the block limit is 16 passes over a grey picture at the pixel cap,
// 5 over a colour one without subsampling.
constexpr int kMaxJpegScans = 64;
constexpr long long kMaxJpegScanBlocks = 25'000'000;

// Most memory one decode may take, checked from the header before it starts:
// the picture, and for a picture of several scans every coefficient of every
// component, which the decoder keeps until the last scan. A colour picture
// at the pixel cap with chroma at half resolution fits; four full components
// of coefficients beside it would not.
constexpr long long kMaxJpegDecodeBytes = 8 * kMaxPicturePixels;

// Colour JPEG data gives three channels in blue, green, red order, grey data
// one channel; anything else (CMYK, corrupt or cut-off data, a picture above
// kMaxJpegPixels, more scans than kMaxJpegScans or kMaxJpegScanBlocks allow,
// a decode above kMaxJpegDecodeBytes) gives an empty image. When
// stop is given and turns true, a decode in progress ends soon after with an
// empty image (a stream thread asked to end does not finish its frame).
cv::Mat DecodeJpegToMat(const unsigned char* data, std::size_t size, const std::atomic<bool>* stop = nullptr);

// The picture loader's decode: as DecodeJpegToMat, and besides CMYK pictures
// become blue, green, red (inverted where an Adobe marker says the file
// stores them so, as Adobe's programs do), and a file cut short or with
// damaged data gives what decodes, the rest grey, as picture viewers show it.
// Empty with the cause in *error (when given) otherwise.
cv::Mat DecodeJpegPicture(const unsigned char* data, std::size_t size, std::string* error = nullptr);

// The same from the start of an open file, read a block at a time as the
// decoder asks: nothing after the last row is read.
cv::Mat ReadJpegPicture(int fd, std::string* error = nullptr);

struct JpegFileHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool arithmetic = false; // arithmetic coding, which few readers of documents decode
};

// The header of the JPEG file open at fd, read as ReadJpegPicture reads it:
// false, with the cause in *error (when given), where that would refuse the
// picture before decoding it (its size, colour space or cost).
bool ReadJpegFileHeader(int fd, JpegFileHeader& header, std::string* error = nullptr);

// The scans of the JPEG file open at fd, told from their markers without
// decoding them: false, with the cause in *error (when given), where the
// decoder would end the picture for them (more than kMaxJpegScans, more
// blocks than kMaxJpegScanBlocks, a progression it refuses). A picture of
// one scan is read no further than that scan's header, as the decoder reads
// nothing after the scan; any other up to its end.
bool JpegScansFit(int fd, std::string* error = nullptr);

// What the tags of a TIFF page say its JPEG streams hold.
enum class JpegColours { Grey, YCbCr, Rgb, Cmyk };

// One JPEG stream of a TIFF page (a strip or a tile): size bytes at offset in
// the open file, after the page's shared tables (none when tablesSize is 0),
// decoded into width x height pixels (one channel for grey, else blue, green,
// red) at pixels, step bytes a row. The stream may have more rows than
// asked; they are not decoded. *blocks counts the blocks of every scan of
// every stream of the page, held to kMaxJpegScanBlocks; each stream to
// kMaxJpegScans and kMaxJpegDecodeBytes. Damaged data decodes as
// DecodeJpegPicture's does. False with the cause in *error (when given).
struct JpegSegment {
    const unsigned char* tables;
    std::size_t tablesSize;
    int fd;
    std::int64_t offset;
    std::int64_t size;
    JpegColours colours;
    unsigned char* pixels;
    std::size_t step;
    int width;
    int height;
};
bool DecodeJpegSegment(const JpegSegment& segment, long long* blocks, std::string* error = nullptr);
