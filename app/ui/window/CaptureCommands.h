#pragma once
// Helpers of the capture commands that tests reach directly.
#include <string>

#include <QImage>
#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

// A deep copy of an 8-bit image as a BGR888 picture; a grey image is
// expanded to three equal channels. False (picture untouched) for an image
// that is not 8-bit with one or three channels.
bool MatToImage(const cv::Mat& image, QImage& picture);

// The picture a tile of that rectangle shows for the image: shrunk to the
// tile's fitting box. Null for an empty image.
QImage TilePicture(const cv::Mat& image, const RECT& tile);

// The PDF name for a page: the page's name with ".pdf", or, when that file
// exists, the first free name with "_1", "_2", ... before ".pdf". UTF-8;
// empty when the path cannot be converted.
std::string FreePdfPath(const std::wstring& page);
