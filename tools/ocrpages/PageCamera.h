#pragma once
// The benchmark's own camera: a printed page lying on a desk, seen from
// above. Its model is kept apart from the trainer's distortions
// (tools/glyphs), so that the benchmark does not share the trainer's
// assumptions about light, lens and sensor.
#include <cstdint>

#include <opencv2/core.hpp>

namespace ocrpages {

struct Photo {
    cv::Mat rgb; // 8-bit, three channels in R, G, B order
    int jpegQuality = 85;
};

// A print laid on a darker textured desk, turned by turn degrees
// (counterclockwise), not quite square to the camera (one edge a few
// percent shorter than its opposite), lit from one corner, out of focus,
// with sensor noise. The print is 8-bit grey (paper 255, ink 0) or RGB, each
// channel's value its reflectance. frame is the picture's size with the
// page in it; an empty frame makes a picture of the page and a strip of
// desk around it. Everything not given is drawn from seed, so a page is the
// same in every run.
Photo Photograph(const cv::Mat& print, double turn, cv::Size frame, uint32_t seed);

// The print turned by degrees (counterclockwise) on a canvas grown to hold
// it, paper around it.
cv::Mat Turn(const cv::Mat& print, double degrees);

} // namespace ocrpages
