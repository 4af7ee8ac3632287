#pragma once
// JPEG writing with the capture resolution in the JFIF header, and decoding of
// JPEG bytes. Images are 8-bit grey or blue-green-red. Nothing here throws or
// ends the process on bad data; failures come back as false or an empty image.
#include <cstddef>
#include <string>

#include <opencv2/core/mat.hpp>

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
constexpr long long kMaxJpegPixels = 100'000'000;

// Colour JPEG data gives three channels in blue, green, red order, grey data
// one channel; anything else (CMYK, corrupt or cut-off data, a picture above
// kMaxJpegPixels) gives an empty image.
cv::Mat DecodeJpegToMat(const unsigned char* data, std::size_t size);
