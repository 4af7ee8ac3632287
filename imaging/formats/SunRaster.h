#pragma once
// Sun raster files: the header's eight big-endian 32-bit words, an optional
// colour map, then the rows, each padded to a whole number of 16-bit words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace platform {
struct WriteFailure;
}

// The whole file in memory, of the standard type: 24 bits per pixel stored
// blue, green, red for three-channel images; 8 bits with a grey colour map for
// one-channel images. Empty for an image that is not 8-bit with one or three
// channels.
std::vector<unsigned char> EncodeSunRaster(const cv::Mat& image);

// Writes the whole file (beside the target, then renamed over it); false on
// failure, which leaves an older file of that name as it was, with the
// system's cause in *why (when given).
bool SaveSunRaster(const std::string& path, const cv::Mat& image, platform::WriteFailure* why = nullptr);

// Reads the old and standard types (as OpenCV did; not the run-length one) at
// 1, 8, 24 and 32 bits per pixel, with no colour map or an RGB one. One
// channel for a grey picture (8 bits without a map or with a grey one, 1 bit
// without a map, where a set bit is black), else three in blue, green, red
// order. Empty, with the cause in *error when given, for anything else: a
// damaged or cut-off file, or a picture above the loader's pixel cap (refused
// from the header, before the pixels are allocated).
cv::Mat DecodeSunRaster(const unsigned char* data, std::size_t size, std::string* error = nullptr);

// The same from an open file of size bytes, read from its start: the header
// is checked before anything after it is read, and only the rows it
// declares are read.
cv::Mat ReadSunRaster(int fd, std::uint64_t size, std::string* error = nullptr);
