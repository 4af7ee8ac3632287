#pragma once
// A fast stand-in for cv::medianBlur on 8-bit grey images for the detector:
// the median of `aperture` pixels along each row, then the median of
// `aperture` of those along each column, with the frame's outer pixels
// repeated beyond its sides (as cv::medianBlur does).
//
// Like the square median it keeps steps (a page's edges) where they are and
// removes anything narrower than half the aperture in either direction (text,
// specks, sensor noise); it differs from it only in which of the pixels near a
// corner or a fine texture win. It costs two passes of a small sorting network
// over 16 pixels at a time instead of a histogram per pixel.
#include <opencv2/core.hpp>

// `grey` is 8-bit, one channel; `aperture` is odd and at least 1; `result`
// gets a new buffer (it may not share pixels with grey). Returns false,
// leaving result alone, for other input.
bool SeparableMedian(const cv::Mat& grey, cv::Mat& result, int aperture);
