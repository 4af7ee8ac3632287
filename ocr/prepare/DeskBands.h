#pragma once
// Desk bands: strips of the desk or stand along a picture's edges that the
// page does not quite cover, too thin for the paper to be found by its
// outline; off them, as off a desk, nothing is read. Takes the picture's
// grey; gives the bands' mask.
#include <opencv2/core.hpp>

// The dark bands along the edges of a grey picture: each runs unbroken
// along a good share of its edge, inked from the edge in no deeper than a
// small share of the picture across it (the picture's own grey measured
// against the paper's light just beyond it). 255 in them, 0 elsewhere;
// empty when there are none.
cv::Mat DeskBands(const cv::Mat& grey);
