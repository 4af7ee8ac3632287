#pragma once
// Pictures for the preview tests: every pixel tells where it came from.
#include <opencv2/core.hpp>

namespace displaytest {

// B = x, G = y, R = a mix of both (all modulo 256).
inline cv::Mat Gradient(int width, int height)
{
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y),
                                              static_cast<uchar>((7 * x + 13 * y) & 0xFF));
    return m;
}

inline bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace displaytest
