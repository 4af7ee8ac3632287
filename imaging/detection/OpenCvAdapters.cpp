/*
 * Wraps OpenCV's rectangle and contour calls so that callers meet one convention for angles and
 * borders.
 */
#include "imaging/detection/OpenCvAdapters.h"

#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

cv::RotatedRect NormalizeRectAngle(cv::RotatedRect rect)
{
    // An infinite or NaN angle is handed back as it came, since no number of turns could bring it
    // into range.
    if (!std::isfinite(rect.angle) || (rect.angle >= -90.0f && rect.angle < 0.0f))
        return rect;
    // k quarter turns take the angle into [-90, 0); each one swaps the sides.
    double turns = std::floor((static_cast<double>(rect.angle) + 90.0) / 90.0);
    // An angle of 30 gives floor(120 / 90) = 1 turn, so -60 with the sides swapped; -100 gives -1
    // turn, so -10, also swapped.
    float angle = static_cast<float>(rect.angle - 90.0 * turns);
    if (angle >= 0.0f) {  // rounding right below a multiple of 90
        angle -= 90.0f;
        turns += 1.0;
    }
    if (std::fmod(std::fabs(turns), 2.0) == 1.0)
        std::swap(rect.size.width, rect.size.height);
    rect.angle = angle;
    return rect;
}

cv::RotatedRect MinAreaRect(cv::InputArray points)
{
    return NormalizeRectAngle(cv::minAreaRect(points));
}

void FindContours(const cv::Mat& mask, std::vector<std::vector<cv::Point>>& contours, int mode, int method)
{
    contours.clear();
    if (mask.empty())
        return;
    cv::Mat work = mask.clone();
    work.row(0).setTo(0);
    work.row(work.rows - 1).setTo(0);
    work.col(0).setTo(0);
    work.col(work.cols - 1).setTo(0);
    cv::findContours(work, contours, mode, method);
}
