#include "ocr/prepare/PrintInk.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/ComponentBox.h"
#include "ocr/prepare/GreyLevels.h"

namespace {

// A piece of ink at least kLongPiece of the page's longer side long and
// kThinPiece times as long as it is thick, or filling at most kSparsePiece
// of its box (a grid), is a line, not print.
constexpr double kLongPiece = 0.1, kThinPiece = 8.0, kSparsePiece = 0.1;

} // namespace

cv::Mat PrintInk(const cv::Mat& evenGrey)
{
    const cv::Mat ink = GreyPage(evenGrey) < kInkLevel;
    const double span = std::max(ink.cols, ink.rows);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> lines;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const double fill = double(stats.at<int>(i, cv::CC_STAT_AREA)) / (double(w) * h);
        if (std::max(w, h) >= kLongPiece * span &&
            (std::max(w, h) >= kThinPiece * std::min(w, h) || fill <= kSparsePiece))
            lines.push_back(i);
    }
    for (const int i : lines) {
        const cv::Rect box = ComponentBox(stats, i);
        ink(box).setTo(0, labels(box) == i);
    }
    return ink;
}
