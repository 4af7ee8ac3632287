#pragma once
// The box of a labelled piece, as cv::connectedComponentsWithStats reports it.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

inline cv::Rect ComponentBox(const cv::Mat& stats, int label)
{
    return cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                    stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
}
