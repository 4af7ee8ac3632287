/*
 * Ranks groups by their bounding boxes and erases in place those ranked past the cap.
 */
#include "ocr/layout/PieceCap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Size.h"

double HeightMismatch(const cv::Rect& box, int textHeight)
{
    const double height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    // For print 20 high, boxes 10 and 40 high both give ln 2, about 0.69; a height of 0 counts as
    // 1, keeping the logarithm finite.
    return std::abs(std::log(std::max(1, box.height) / height));
}

size_t KeepMostTextLikePieces(std::vector<std::vector<cv::Point>>& groups, int textHeight, size_t most,
                              std::string& note)
{
    // Past this return most is below the group count, so order[k] and the subtraction stay in
    // range.
    if (groups.size() <= most)
        return 0;
    std::vector<cv::Rect> boxes;
    boxes.reserve(groups.size());
    for (const auto& group : groups)
        boxes.push_back(cv::boundingRect(group));
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so of groups equal in mismatch and width the earlier ranks first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double ma = HeightMismatch(boxes[a], textHeight), mb = HeightMismatch(boxes[b], textHeight);
        return ma != mb ? ma < mb : boxes[a].width > boxes[b].width;
    });
    std::vector<bool> kept(groups.size(), false);
    for (size_t k = 0; k < most; ++k)
        kept[order[k]] = true;
    // Counted before the erasing changes groups.size().
    const size_t dropped = groups.size() - most;
    size_t i = 0;
    // kept goes by original index, so i counts the groups as they are tested.
    std::erase_if(groups, [&](const std::vector<cv::Point>&) { return !kept[i++]; });
    char line[200];
    std::snprintf(line, sizeof line,
                  "page pieces cap (%zu) met: kept the %zu pieces nearest the print's height, dropped %zu", most,
                  most, dropped);
    note = line;
    return dropped;
}
