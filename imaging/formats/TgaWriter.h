#pragma once
// Uncompressed Truevision TGA files: 24 bits per pixel for blue-green-red
// images, 8-bit grey for one-channel images.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace platform {
struct WriteFailure;
}

// Most rows or columns: the header holds each side in 16 bits.
constexpr int kMaxTgaSide = 0xFFFF;

// The whole file in memory; empty for an image that is not 8-bit with one or
// three channels, or whose sides are above kMaxTgaSide.
std::vector<unsigned char> EncodeTga(const cv::Mat& image);

// Writes the whole file (beside the target, then renamed over it); false on
// failure, with the cause in *why (when given): the system's, or a side above
// kMaxTgaSide.
bool SaveTga(const std::string& path, const cv::Mat& image, platform::WriteFailure* why = nullptr);
