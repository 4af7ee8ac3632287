/*
 * Rotates a point about a box's centre and orders corner candidates by angle.
 */
#include "imaging/detection/PointGeometry.h"

#include <cmath>
#include <numbers>

cv::Point2f RotatePoint(const cv::RotatedRect& box, cv::Point2f p)
{
    const double theta = box.angle * std::numbers::pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double dx = p.x - box.center.x;
    const double dy = p.y - box.center.y;
    // With y pointing down, 90 degrees takes a point right of the centre to one below it.
    return {static_cast<float>(box.center.x + dx * c - dy * s), static_cast<float>(box.center.y + dx * s + dy * c)};
}

bool CompareByPolarAngle(const AngleRecord& a, const AngleRecord& b)
{
    return a.angle < b.angle;
}
