#pragma once
// Copying a loaded picture into an image matrix.
#include <opencv2/core/mat.hpp>

class QImage;

// By the picture's depth: 24 bits per pixel gives three channels in blue,
// green, red order; 8 bits a one-channel copy of the bytes as they are (for a
// palette picture, the indices, not the colours); 1 bit a one-channel image of
// 255 for set and 0 for clear bits. Any other depth gives an empty image.
cv::Mat CImageToMat(const QImage& picture);
