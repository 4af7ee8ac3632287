#pragma once
// Operations built on the document detector for the main window: the cut-out
// of the detected document, and the two checks of continuous shooting.
#include <opencv2/core.hpp>

// Detects the document (DetectDocument with the six detection arguments) and
// writes it, cut out upright, into `output`: a negative margin widens the cut
// by -margin on every side, a positive one takes margin pixels off every side.
// Returns true only when `output` was written; false, output untouched, when
// no document is found or nothing is left after the margin.
bool CropDetectedDocument(cv::Mat& output, int margin, int medianAperture, int sobelAperture, float scale,
                          float minAreaRatio, cv::Mat image, double thresholdFactor);

// True when two frames of equal size and channel count differ by more than 50
// in some channel in at most `fraction` of their pixels. Frames that cannot
// be compared (no pixels, different sizes, channel counts or depths, not
// 8-bit) count as different.
bool FramesStable(const cv::Mat& first, const cv::Mat& second, float fraction);

// True when the detector (scale 0.2, minimum area ratio 0.03) finds a
// document whose rectangle covers more than `areaRatio` of the frame.
bool DocumentPresent(int medianAperture, int sobelAperture, cv::Mat image, double areaRatio, double thresholdFactor);
