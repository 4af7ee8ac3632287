#pragma once
// Whitening of the thick dark regions that reach a black-and-white page from
// the frame's edge (the desk, a book's shadow) within a band along the edges.
#include <opencv2/core.hpp>

// Works in place on a one-channel 8-bit image (0 ink, 255 paper). The band is
// `marginRatio` of the width and height on each side; dark regions reached
// from the edge through the band turn white there unless they are thinner
// than about 21 pixels (strokes that run off the page stay). False, doing
// nothing, for an image without pixels or not one 8-bit channel.
bool CleanBorder(cv::Mat& image, float marginRatio);

// Marks in `visited` (255) the pixels of value 0 connected (8-neighbourhood)
// to the seed without entering the inner rectangle. False, doing nothing,
// when either image has no pixels, their sizes differ, the seed lies outside,
// or the image is not 0 at the seed.
bool CleanBorderFlood(const cv::Mat& image, cv::Mat& visited, cv::Point seed, cv::Rect inner);
