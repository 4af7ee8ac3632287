#pragma once

#include <opencv2/core.hpp>

// The share of a frame's print (small dark marks on a lighter ground: text)
// that a cut out of it at the frame's scale holds: about 1 when the cut holds
// all of it, or when the frame has next to none; less when the cut leaves
// text outside, as a page filling the view does when a band of desk at its
// edge is taken for the page's border. 1 for an empty or unusable image.
double PrintKept(const cv::Mat& frame, const cv::Mat& cut);
