#include "camera/frames/Letterbox.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

void Letterbox(const cv::Mat& picture, cv::Mat& canvas, int interpolation)
{
    cv::Mat bgr = picture;
    if (picture.channels() == 1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    // Same shape: no bar, not even one a rounding would leave.
    if (int64_t{bgr.cols} * canvas.rows == int64_t{bgr.rows} * canvas.cols) {
        if (bgr.size() == canvas.size())
            bgr.copyTo(canvas);
        else
            cv::resize(bgr, canvas, canvas.size(), 0, 0, interpolation);
        return;
    }
    canvas.setTo(cv::Scalar::all(0));
    const float sx = static_cast<float>(canvas.cols) / static_cast<float>(bgr.cols);
    const float sy = static_cast<float>(canvas.rows) / static_cast<float>(bgr.rows);
    const float s = std::min(sx, sy);
    const int w = std::clamp(static_cast<int>(bgr.cols * s), 1, canvas.cols);
    const int h = std::clamp(static_cast<int>(bgr.rows * s), 1, canvas.rows);
    const int left = sy < sx ? canvas.cols / 2 - w / 2 : 0;
    const int top = sy < sx ? 0 : canvas.rows / 2 - h / 2;
    cv::Mat inside = canvas(cv::Rect(left, top, w, h));
    cv::resize(bgr, inside, cv::Size(w, h), 0, 0, interpolation);
}
