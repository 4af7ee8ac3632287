#pragma once
// A picture fitted into a frame of another shape, as both recordings do: a
// view turned a quarter keeps its shape in a recording made at the camera's
// size, with black bars beside it, instead of being stretched across.
// Any thread; nothing here keeps state.
#include <opencv2/core/mat.hpp>

// Fills canvas (8-bit BGR, the frame's size) with picture (8-bit BGR, BGRA
// or grey, not empty) scaled uniformly until it meets the frame's nearer
// sides and centred on black: the full height centred across when the
// height is the nearer, else the full width centred down. A picture of the
// frame's shape fills it whole. interpolation: cv::InterpolationFlags.
void Letterbox(const cv::Mat& picture, cv::Mat& canvas, int interpolation);

// Where Letterbox puts a picture of that size in a frame of that size (both
// at least 1 x 1): the whole frame for a picture of its shape; else the
// frame's nearer side whole and the other side scaled alike, rounded to the
// nearest pixel (at least one), centred.
cv::Rect LetterboxRect(cv::Size picture, cv::Size frame);
