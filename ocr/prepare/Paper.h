#pragma once
// Paper: where the sheet lies in a picture that shows the desk or stand
// round it (a camera's frame, a photograph), so that nothing off it is
// read. Takes the picture's grey; gives the paper's mask.
#include <opencv2/core.hpp>

// Where the paper lies: 255 on the paper, a little inside its edges, 0
// elsewhere. Empty when the picture shows no lighter sheet on a clearly
// darker surround, as a scan or a cut-out page, or when the sheet found
// has print beyond its edge (the page fills the picture, its far side in
// shade): then all of it is paper. Grey or BGR in.
cv::Mat FindPaper(const cv::Mat& grey);

// Whether the picture holds any print: a stroke narrower than a few
// pixels clearly darker than the light beside it, in a piece of a few tens
// of pixels. A frame of a desk alone (grain, weave, speckle) holds none.
// Grey or BGR in; false when empty.
bool HoldsPrint(const cv::Mat& image);
