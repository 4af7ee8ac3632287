/*
 * Turns a grey page into ink masks, 0 on 255. TextMask thresholds the page and adds the thin
 * strokes EnhanceStrokes finds; the same filter output, passed back through strokes, feeds
 * StrokeMask, so one filtering serves both.
 */
#include "ocr/layout/TextMask.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/GreyLevels.h"

cv::Mat TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes)
{
    cv::Mat mask;
    if (grey.empty())
        return mask;
    const cv::Mat page = GreyPage(grey);
    cv::adaptiveThreshold(page, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kTextBlock, thresholdC);
    const cv::Mat thin = EnhanceStrokes(page, kStrokeWidth);
    // Only adds ink: a response of 51 leaves thin at 204, under 205, and blackens the pixel; 50
    // does not.
    mask.setTo(0, thin < 255 - kThinStrokeContrast);
    if (strokes)
        *strokes = thin;
    return mask;
}

cv::Mat StrokeMask(const cv::Mat& strokes, int32_t thresholdC)
{
    cv::Mat mask;
    // With a positive thresholdC, flat 255 areas stay above their lowered mean and remain paper.
    cv::adaptiveThreshold(strokes, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kStrokeBlock,
                          thresholdC);
    return mask;
}

cv::Mat EnhanceStrokes(cv::Mat grey, int strokeWidth)
{
    if (grey.empty())
        return cv::Mat();
    const cv::Mat ink = 255 - GreyPage(grey);
    const int w = std::max(strokeWidth, 1);
    // Pixels beyond the image read as 255, which drops their pair from the
    // minimum just as skipping it would.
    cv::Mat padded;
    cv::copyMakeBorder(ink, padded, w, w, w, w, cv::BORDER_CONSTANT, cv::Scalar(255));
    const cv::Rect inside(w, w, ink.cols, ink.rows);
    const auto shifted = [&](int s, cv::Point d) { return padded(inside + cv::Point(s * d.x, s * d.y)); };
    cv::Mat response = cv::Mat::zeros(ink.size(), CV_8UC1), m, pair, r;
    for (const cv::Point d : {cv::Point(1, 0), cv::Point(1, -1), cv::Point(0, -1), cv::Point(-1, -1)}) {
        m = cv::Mat(ink.size(), CV_8UC1, cv::Scalar(255));
        for (int k = 0; k < w; ++k) {
            // Pair ends lie w apart astride the pixel: for w = 7, offsets -6 and 1, up to 0 and 7.
            // Both ends of some pair must be lighter, so even ink 7 across gives nothing.
            cv::max(shifted(k + 1 - w, d), shifted(k + 1, d), pair);
            cv::min(m, pair, m);
        }
        cv::subtract(ink, m, r);  // saturates: only positive responses stay
        // One direction is enough: a long level stroke is flat along itself but responds across.
        cv::max(response, r, response);
    }
    // The outer frame is not filtered.
    response.row(0).setTo(0);
    response.row(response.rows - 1).setTo(0);
    response.col(0).setTo(0);
    response.col(response.cols - 1).setTo(0);
    return 255 - response;
}
