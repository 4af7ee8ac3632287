#pragma once
// Light: a picture lit unevenly (a lamp's gradient, vignetting, shade, any
// exposure) evened out, so that its paper lands near 255 and its ink near
// 0. Takes the picture (grey or BGR) and, when it was found, its paper's
// mask; gives the evened-out 8-bit grey page the later steps measure.
#include <opencv2/core.hpp>

// The paper's light is estimated on a copy this many times smaller than
// the page, by a closing this many shrunk pixels wide (48 page pixels, wider
// than any stroke, so that ink is filled in by the paper round it). The
// paper's finding reads the light the same way.
inline constexpr int kLightShrink = 4;
inline constexpr int kLightClosing = 13;

// The grey page divided by its paper's light (a closing of the page at a
// quarter of its size, smoothed, taken from the paper only), then stretched
// so that the paper lands near 255 and the darkest ink near 0. A page without
// contrast (no ink) is only evened out. Off the paper (where the mask, when
// given, is 0) the result is 255. Grey or BGR in, 8-bit grey out; empty for
// empty.
cv::Mat EvenOutLight(const cv::Mat& image, const cv::Mat& paper = cv::Mat());
