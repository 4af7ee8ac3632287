#pragma once
// Comparison helpers for rotated rectangles in the detection tests.
#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/DeskScene.h"

namespace detectiontest {

// A rotated rectangle described independently of its angle convention: the
// long side, the short side and the long side's direction modulo 180.
struct Box {
    cv::Point2f centre;
    float longSide;
    float shortSide;
    float longDirection;  // degrees in [0, 180)
};

inline Box Describe(const cv::RotatedRect& r)
{
    const bool wide = r.size.width >= r.size.height;
    float direction = std::fmod(r.angle + (wide ? 0.0f : 90.0f), 180.0f);
    if (direction < 0)
        direction += 180.0f;
    return {r.center, std::max(r.size.width, r.size.height), std::min(r.size.width, r.size.height), direction};
}

inline float DirectionGap(float a, float b)
{
    const float d = std::fmod(std::fabs(a - b), 180.0f);
    return std::min(d, 180.0f - d);
}

// The true outline of a laid page: the minimum-area rectangle of its corners.
inline cv::RotatedRect Outline(const deskscene::Quad& quad)
{
    return cv::minAreaRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
}

} // namespace detectiontest
