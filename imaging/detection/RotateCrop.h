#pragma once
// Cutting parts out of a frame: a rotated rectangle as an upright image, or an
// upright rectangle clamped to the frame. The image is only read.
#include <vector>

#include <opencv2/core.hpp>

// The rectangle's content, upright; empty when a side is below 1 or the image
// has no pixels.
cv::Mat RotateCropImage(const cv::Mat& image, const cv::RotatedRect& rect);

// The worker behind RotateCropImage. A rectangle within 45 degrees of upright
// comes out trunc(width) x trunc(height); a steeper one is turned the shorter
// way and comes out trunc(height) x trunc(width). Parts of the rectangle
// outside the frame come out white. Empty when the image has no pixels or the
// output would have no pixels.
cv::Mat RotateCropImageRemap(const cv::RotatedRect& rect, const cv::Mat& image);

// Appends a copy of the part of the image inside (x, y, width, height),
// clipped to the image. False, appending nothing, when the image has no
// pixels or the clipped part is empty.
bool CropRect(const cv::Mat& image, std::vector<cv::Mat>& output, int x, int y, int width, int height);
