#pragma once
// The contrast of one candidate or character crop, set alike under any
// light so that one glyph gives one feature vector. The recogniser's
// callers and the template's trainer both pass every crop through it.
// Takes an 8-bit crop, ink bright on 0; gives a new one.
#include <opencv2/core.hpp>

// The crop's paper or background level to 0 and its strong ink to 255. A
// crop without spread, or not 8-bit one channel, comes back as it is (a
// copy).
cv::Mat NormalizeCropContrast(const cv::Mat& crop);
