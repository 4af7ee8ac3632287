#pragma once
// Quarter, half and three-quarter turns of packed BGR pictures, for the
// display's frames and the camera's still images. Exact pixel permutations:
// no value is interpolated. Any thread; nothing here keeps state.
#include <opencv2/core/mat.hpp>

// The turn RotateBGR24 makes for an angle in degrees: 0, 90, 180 or 270 for a
// multiple of 90 whose remainder modulo 360 (sign of the angle) is not
// negative; -1 for any other angle (45, -90).
int NormalizedTurn(int angle);

// Writes source (width x height packed BGR pixels) turned clockwise by angle
// into destination: width x height x 3 bytes, height pixels wide after a
// quarter turn. 90: source (0, 0) lands top right; 270: bottom left; 180:
// the pixel order reversed; 0: a copy. False, nothing written, for a null
// pointer, a negative size or an angle NormalizedTurn refuses. The two
// buffers must not overlap.
bool RotateBGR24(unsigned char* destination, const unsigned char* source, int width, int height, int angle);

// The half turn alone; a null pointer or a negative size writes nothing.
void RotateBGR24HalfTurn(const unsigned char* source, unsigned char* destination, int width, int height);

// A still image turned clockwise by 0, 90, 180 or 270 degrees as a new
// picture (rows and columns swapped for a quarter turn); 0 gives a copy.
// Any other angle, or an empty image, gives an empty picture.
cv::Mat RotateStillImage(int angle, const cv::Mat& image);
