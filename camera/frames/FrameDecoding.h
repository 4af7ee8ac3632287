#pragma once
// Camera bytes to pictures: YUY2 and MJPG frames become packed rows of blue,
// green, red bytes, top row first. Called on the display's decode thread and
// on the still-image thread; nothing here keeps state, so any thread may call.
// Bad input (a wrong length, a corrupt or cut-off JPEG) gives false and
// leaves the destination untouched; nothing here throws.
#include <cstddef>

#include <opencv2/core/mat.hpp>

// YUY2 (Y0 U Y1 V per two pixels, length bytes) into width x height x 3 bytes
// at destination. False unless length is exactly width x height x 2. An odd
// pixel count ends in a half group (Y U): its one pixel takes V as 128.
bool DecodeYuy2ToBgr(const unsigned char* yuy2, int width, int height, std::size_t length,
                     unsigned char* destination);

// The same for a still image: image becomes height rows x width columns of
// 8-bit BGR (its buffer is kept when it already has that size and is packed).
// False, image untouched, on a wrong length or when no buffer can be had.
bool DecodeYuy2ToMat(const unsigned char* yuy2, int width, int height, std::size_t length, cv::Mat& image);

// One JPEG frame (camera MJPG; the standard Huffman tables apply when the
// frame carries none) into packed BGR rows at destination, which holds
// capacity bytes; a grey JPEG comes out with three equal channels. On success
// width and height are the decoded picture's, step its row length in bytes
// (width x 3). False, destination and outputs untouched, when the data does
// not decode completely or the picture does not fit in capacity bytes.
bool DecodeMjpgToBgr(const unsigned char* jpeg, std::size_t length, unsigned char* destination, std::size_t capacity,
                     int& width, int& height, int& step);
