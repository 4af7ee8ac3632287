/*
 * Sorts indices rather than the regions themselves, by how far each height is from the text
 * height, so a caller can stop partway through the order.
 */
#include "ocr/recognise/ReadingBudget.h"

#include <algorithm>
#include <numeric>

#include "ocr/layout/PieceCap.h"

std::vector<size_t> MostTextLikeFirst(const std::vector<OcrRegion>& regions, int textHeight)
{
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const cv::Rect& ra = regions[a].rect;
        const cv::Rect& rb = regions[b].rect;
        const double ma = HeightMismatch(ra, textHeight), mb = HeightMismatch(rb, textHeight);
        // A smaller mismatch wins whatever the widths; at equal mismatch, width 300 precedes 200.
        return ma != mb ? ma < mb : ra.width > rb.width;
    });
    return order;
}
