#pragma once
// Removal of isolated dark dots from black-and-white images.
#include <opencv2/core.hpp>

// Turns white every dark component (values below 125, 8-connected) of fewer
// than `limit` pixels, in place. False, doing nothing, for an image that is
// not one 8-bit channel; true otherwise (a limit below 1 does nothing).
bool RemoveSpecks(cv::Mat& image, int limit);

// One flood from the seed over dark pixels not yet marked in `visited` (same
// size, one 8-bit channel), marking them 255; the component turns white when
// it has fewer than `limit` pixels. False, doing nothing, when either image
// has no pixels or they do not match, or the seed lies outside.
bool CollectSpeck(cv::Point seed, cv::Mat& image, cv::Mat& visited, int limit);
