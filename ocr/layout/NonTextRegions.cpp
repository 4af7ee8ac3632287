/*
 * Finds large, compact patches of coloured ink: a morphological closing bridges the gaps between
 * nearby pieces, and each connected blob is kept or dropped by the size and shape of its box
 * alone.
 */
#include "ocr/layout/NonTextRegions.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

int MarkJoin(int textHeight)
{
    return std::max(1, int(std::lround(kMarkJoin * textHeight)));
}

std::vector<cv::Rect> FindSealsAndLogos(const cv::Mat& colouredInk, int textHeight)
{
    std::vector<cv::Rect> marks;
    if (colouredInk.empty() || textHeight <= 0)
        return marks;
    const int join = MarkJoin(textHeight);
    cv::Mat joined;
    cv::morphologyEx(colouredInk, joined, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * join + 1, 2 * join + 1)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    const double leastSide = kLeastMarkSide * textHeight;
    // Label 0 is the background.
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        // With characters 20 pixels high the shorter side must reach 50; a blob of 60 by 120
        // passes, one of 60 by 130 is too long.
        if (std::min(w, h) >= leastSide && std::max(w, h) <= kMarkElongation * std::min(w, h))
            marks.push_back(cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT) - join, stats.at<int>(i, cv::CC_STAT_TOP) - join,
                                     w + 2 * join, h + 2 * join) &
                            cv::Rect(0, 0, colouredInk.cols, colouredInk.rows));
    }
    return marks;
}
