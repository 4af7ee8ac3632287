#pragma once
// Small geometry helpers shared by detection and straightening.
#include <opencv2/core.hpp>

// A corner candidate with its polar angle about some centre.
struct AngleRecord {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

// Turns p about the box's centre by the box's angle (degrees), in image
// coordinates (x right, y down). Only the centre and the angle are used.
cv::Point2f RotatePoint(const cv::RotatedRect& box, cv::Point2f p);

// Strict weak order by polar angle, smallest first (false for equal angles).
bool CompareByPolarAngle(const AngleRecord& a, const AngleRecord& b);
