#pragma once
// Text height: the characters' height on an evened-out page, measured
// across its lines (the rows a line's ink fills, weighted by its ink, so
// that specks of noise between the lines count for nothing), else from its
// character-like pieces of ink. Takes an evened-out grey page; gives a
// height in pixels. What the page's size is set by.
#include <opencv2/core.hpp>

// The characters' height on an evened-out page turned by angle (degrees,
// counterclockwise; the page itself is not resampled) with lines running
// down it when vertical: the lines' height, else, with too few lines, a
// high rank of the larger side of character-like ink components. 0 when
// nothing is found.
int MeasureHeight(const cv::Mat& evenGrey, double angle, bool vertical);

// The same on an evened-out page whose lines are level (or turned by
// quarters).
int EstimateTextHeight(const cv::Mat& evenGrey);

// The height measured on a page of print of this em (pixels): what the
// template's trainer sizes its samples by.
int TextHeightOfEm(int em);
