#pragma once
// Reduction by area averaging, as cv::resize with INTER_AREA gives it (each
// output pixel the mean of the source area it covers, within one level), but
// in two separable fixed-point passes: OpenCV's own path for scales that are
// no whole number costs about five times as much, and the preview reduces
// every live frame by such a scale (1920 to 1280 wide, say).
#include <opencv2/core/mat.hpp>

// dst becomes src reduced to size. An 8-bit source of 1 to 4 channels
// reduced on both axes is averaged here; anything else (an enlargement on
// either axis, another depth) goes to cv::resize with INTER_AREA. src and dst
// may not share pixels. Throws what cv::resize throws.
void ResizeArea(const cv::Mat& src, cv::Mat& dst, cv::Size size);
