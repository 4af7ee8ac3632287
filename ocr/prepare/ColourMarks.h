#pragma once
// Colour marks: a colour picture's grey with the coloured marks that are no
// print taken out (a seal stamped over a signature, a coloured logo), so
// that they are read as paper while the black print under and across them
// stays. Takes the BGR picture, its paper's mask and the characters'
// height; gives the picture's grey without the marks.
#include <opencv2/core.hpp>

// Ink of a clear colour (red, blue; the paper's own tint taken as white)
// where it gathers into a seal or a logo (FindSealsAndLogos) becomes the
// paper round it, and black print under it stays black; coloured print in
// lines (a red heading) stays as it is. Only on the paper where a mask is
// given. Empty where there is nothing to take out: no such blob, a grey
// picture, a height of 0.
cv::Mat GreyWithoutColourMarks(const cv::Mat& image, const cv::Mat& paper, int textHeight);
