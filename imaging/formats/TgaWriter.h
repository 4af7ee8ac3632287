#pragma once
// Uncompressed Truevision TGA files: 24 bits per pixel for blue-green-red
// images, 8-bit grey for one-channel images.
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// The whole file in memory; empty for an image that is not 8-bit with one or
// three channels, or whose sides do not fit the format's 16 bits.
std::vector<unsigned char> EncodeTga(const cv::Mat& image);

// Writes the whole file (beside the target, then renamed over it); false on failure.
bool SaveTga(const std::string& path, const cv::Mat& image);
