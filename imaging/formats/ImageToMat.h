#pragma once
// Moving pictures between Qt's QImage and image matrices, and the colour
// tables of indexed pictures.
#include <array>

#include <opencv2/core/mat.hpp>

class QImage;

// By the picture's depth: 24 bits per pixel gives three channels in blue,
// green, red order; 8 bits a one-channel copy of the bytes as they are (for a
// palette picture, the indices, not the colours); 1 bit a one-channel image of
// 255 for set and 0 for clear bits. Any other depth gives an empty image.
cv::Mat CImageToMat(const QImage& picture);

// Any picture as the program's images are: one channel when the picture is
// grey (grey formats, 1-bit and palette pictures whose colours are all grey),
// else three in blue, green, red order. Transparency is dropped, not blended;
// 16-bit samples become 8-bit. Empty for a null picture.
cv::Mat PictureToMat(const QImage& picture);

// A picture sharing the image's pixels (Grayscale8 or BGR888), which stay
// alive as long as the picture or a copy of it does. Null for an image that is
// not 8-bit with one or three channels.
QImage MatToPicture(const cv::Mat& image);

// The colours of an indexed picture, blue-green-red; indices past the last
// entry set give black.
struct ColourTable {
    std::array<cv::Vec3b, 256> colours{};
    bool grey = true; // every entry set has equal blue, green and red

    void Set(int index, unsigned char blue, unsigned char green, unsigned char red);
    // Gives one channel of each index's grey for a grey table (out may then
    // be indices itself), else three channels of its colour, for width
    // indices.
    void Expand(const unsigned char* indices, int width, unsigned char* out) const;
};
