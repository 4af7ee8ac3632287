#pragma once
// The live document outlines: document detection on a displayed frame and
// the rotated rectangle(s) it finds painted straight into the frame's
// pixels, so the user sees where a capture will cut. Runs on the display's
// render thread for every frame; the frame must not be touched by another
// thread during a call.
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frames/BGR24Data.h"

// The point turned about the rectangle's centre by its angle (degrees,
// clockwise in image coordinates), each coordinate made whole by adding 0.5
// and dropping the fraction (toward zero).
cv::Point RotateOutlinePoint(cv::Point2f point, const cv::RotatedRect& rect);

// Working scale of the detection for a frame of that size: 0.2, or 0.1 above
// 2592 x 1944 pixels.
float OutlineDetectionScale(int width, int height);

// Detects one document (DetectDocument; ratio is its minimum-area ratio) and
// draws its outline, 9 pixels thick, in colour (blue, green, red) into the
// frame. When nothing is found the whole frame is outlined: centre
// (width / 2, height / 2) in whole pixels, size width x height, angle 0, the
// line half outside the picture. Returns the rectangle drawn; a frame without
// a picture gives that whole-frame rectangle of size 0 and draws nothing.
cv::RotatedRect DrawDocumentOutline(qvcam::CBGR24Data& frame, float ratio, const cv::Scalar& colour);

// The same for every document DetectDocuments finds (the whole frame when it
// finds none). A frame without a picture gives an empty list.
std::vector<cv::RotatedRect> DrawDocumentOutlines(qvcam::CBGR24Data& frame, float ratio, const cv::Scalar& colour);
