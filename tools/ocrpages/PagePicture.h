#pragma once
// A photograph printed among a page's text, drawn at random: a landscape
// (sky, hills, trees, a house with windows) or a still life (a soft
// background, blurred lights, a vase on a table), with gradients, edges,
// fine detail, texture and noise, so that it holds everything a real one
// holds that is not text.
#include <cstdint>

#include <opencv2/core.hpp>

namespace ocrpages {

// The picture at size: 8-bit, three channels in R, G, B order; the same
// for the same seed.
cv::Mat PaintPicture(cv::Size size, uint32_t seed);

} // namespace ocrpages
