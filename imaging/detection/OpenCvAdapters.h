#pragma once
// The two places where OpenCV 4 answers differently from the library version
// the detection rules were tuned on. Every imaging caller goes through these.
#include <vector>

#include <opencv2/core.hpp>

// Minimum-area rectangle of a point set with its angle brought into [-90, 0):
// a box reported at angle a in (0, 90) becomes the same box with the sides
// swapped and the angle a - 90; one reported at 90 keeps its sides at -90.
cv::RotatedRect MinAreaRect(cv::InputArray points);

// Brings any rotated rectangle's angle into [-90, 0) without changing the box
// it describes (each quarter turn swaps the sides).
cv::RotatedRect NormalizeRectAngle(cv::RotatedRect rect);

// Contours of a copy of the 8-bit mask whose outermost 1-pixel ring is
// cleared first, so that regions touching the image edge trace along column 1,
// row 1, column cols - 2 and row rows - 2, never on the edge itself. The mask
// itself is left alone.
void FindContours(const cv::Mat& mask, std::vector<std::vector<cv::Point>>& contours, int mode, int method);
