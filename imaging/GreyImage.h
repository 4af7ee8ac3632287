#pragma once
// The one grey conversion every imaging stage uses.
#include <opencv2/core/mat.hpp>

// An 8-bit image of one, three (blue-green-red) or four (with alpha) channels
// as one grey channel; a grey image comes back as it is (sharing its pixels).
// Empty for anything else (another depth or channel count, an empty image).
// Throws nothing.
cv::Mat ToGrey(const cv::Mat& image);

// The same, with its rows back to back in memory (for libraries that take a
// plain buffer: zbar, libtiff).
cv::Mat ToContinuousGrey(const cv::Mat& image);
