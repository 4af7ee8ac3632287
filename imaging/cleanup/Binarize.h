#pragma once
// Black-and-white conversion of photographed pages (0 ink, 255 paper).
#include <opencv2/core.hpp>

// Two thresholds chosen per region by local contrast: regions with text and
// lines take a local threshold from a windowSize window (weight sets how far
// below the local maximum it lies), flat regions a global one against a
// background estimated with a median over about backgroundSize pixels.
// Callers pass 301 and 21 with weight 0.5 (documents) or 0.4 (pictures).
// Returns a one-channel 0/255 image of the source's size, or an empty image
// for a source without pixels, of an unsupported type, or too small to reduce
// to a tenth.
cv::Mat BinarizeDocument(int backgroundSize, int windowSize, cv::Mat source, double weight);

// 255 where the grey value lies above its Gaussian-weighted 15 x 15
// neighbourhood mean minus 10, else 0. The destination is emptied for a
// source it cannot treat.
void AdaptiveBinarize(const cv::Mat& source, cv::Mat& destination);
