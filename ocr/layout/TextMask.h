#pragma once
// The two masks the layout reads a grey page by: the text mask (every
// pixel of ink) and the stroke mask (only what is as thin as a stroke),
// whose boxes grown sideways find the lines (TextRegions.h).
#include <cstdint>

#include <opencv2/core.hpp>

// Stroke-width filter: ink narrower than strokeWidth along some direction
// comes out dark (255 minus its contrast), wide dark areas, paper and the
// outer frame 255. 8-bit result of the grey (or BGR) input's size; empty
// for empty.
cv::Mat EnhanceStrokes(cv::Mat grey, int strokeWidth);

// The text mask of a grey page (ink 0 on 255): ink thresholdC darker
// than its surround's mean (over kTextBlock pixels), and strokes the
// stroke filter finds clearly darker than their sides whatever the
// surround (the thin strokes of bold print, whose heavy neighbours pull the
// mean down below them). The stroke filter's output (kStrokeWidth) goes to
// strokes when asked for. Empty for empty.
cv::Mat TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes = nullptr);

// The stroke mask (strokes 0 on 255) of the stroke filter's output: what
// is thresholdC darker than its surround's mean over kStrokeBlock pixels.
cv::Mat StrokeMask(const cv::Mat& strokes, int32_t thresholdC);

// Side in pixels of the surround a text pixel is compared with: a few
// characters of the prepared print.
inline constexpr int kTextBlock = 51;
// Side in pixels of the surround a stroke pixel is compared with: a
// character's stroke and its sides.
inline constexpr int kStrokeBlock = 11;
// Widest ink, in pixels across, the stroke filter takes for a stroke.
inline constexpr int kStrokeWidth = 7;
// How much darker than both its sides a thin stroke is (grey levels) to be
// ink, however dark its surround.
inline constexpr int kThinStrokeContrast = 50;
