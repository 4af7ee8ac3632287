#pragma once
// JPEG writing with the capture resolution in the JFIF header, and decoding of
// JPEG bytes. Images are 8-bit grey or blue-green-red. Nothing here throws or
// ends the process on bad data; failures come back as false or an empty image.
#include <atomic>
#include <cstddef>
#include <string>

#include <opencv2/core/mat.hpp>

#include "imaging/formats/PictureCap.h"

// Writes the image as a baseline JPEG file with the density unit dots per
// inch; each density is stored in 16 bits (taken modulo 65536). The file is
// written beside the target and renamed over it, so a failure leaves an older
// file whole; the folder must exist. On success *convertedPath (when given)
// holds the narrow path written.
bool SaveJpegWithDpi(const cv::Mat& image, const std::wstring& path, int xDpi, int yDpi, int quality,
                     std::string* convertedPath = nullptr);

// The same bytes in memory. On success *buffer is a block from malloc of *size
// bytes that the caller releases with free(); on failure nothing is left to free.
bool EncodeJpegToMemory(unsigned char** buffer, unsigned long* size, const cv::Mat& image, int xDpi, int yDpi,
                        int quality);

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

// Colour JPEG data gives three channels in blue, green, red order, grey data
// one channel; anything else (CMYK, corrupt or cut-off data, a picture above
// kMaxJpegPixels, more scans than kMaxJpegScans or kMaxJpegScanBlocks allow)
// gives an empty image. When
// stop is given and turns true, a decode in progress ends soon after with an
// empty image (a stream thread asked to end does not finish its frame).
cv::Mat DecodeJpegToMat(const unsigned char* data, std::size_t size, const std::atomic<bool>* stop = nullptr);

// The picture loader's decode: as DecodeJpegToMat, and besides CMYK pictures
// (stored inverted, as Adobe's programs write them) become blue, green, red,
// and a file cut short or with damaged data gives what decodes, the rest
// grey, as picture viewers show it. Empty with the cause in *error (when
// given) otherwise.
cv::Mat DecodeJpegPicture(const unsigned char* data, std::size_t size, std::string* error = nullptr);
