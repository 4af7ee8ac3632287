#pragma once
// The benchmark's own camera: a printed page lying on a desk, seen from
// above. Its model is kept apart from the trainer's distortions
// (tools/glyphs), so that the benchmark does not share the trainer's
// assumptions about light, lens and sensor.
#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace ocrpages {

struct Photo {
    cv::Mat rgb; // 8-bit, three channels in R, G, B order
    int jpegQuality = 85;
    // Where the print's corners (top left, top right, bottom right, bottom
    // left) lie in the picture, and the print's pixels to the picture's.
    std::array<cv::Point2f, 4> corners;
    cv::Matx33d toFrame;
};

// Where the light comes from: a lamp nearest one corner of the view, or one
// beyond a side whose light falls off across the page to about half.
enum class Lamp { Corner, Side };

// A print laid on a darker textured desk, turned by turn degrees
// (counterclockwise), not quite square to the camera (one edge a few
// percent shorter than its opposite), lit from one corner or side, out of
// focus, with sensor noise. The print is 8-bit grey (paper 255, ink 0) or
// RGB, each channel's value its reflectance. frame is the picture's size
// with the page in it; an empty frame makes a picture of the page and a
// strip of desk around it. Everything not given is drawn from seed, so a
// page is the same in every run.
Photo Photograph(const cv::Mat& print, double turn, cv::Size frame, uint32_t seed, Lamp lamp = Lamp::Corner);

// The photo cut down so that the paper reaches the picture's edge on every
// side but those set in bandSides (bit 0 top, 1 right, 2 bottom, 3 left),
// where a band of desk 0.5 to 2 % of the paper across stays; ink (in the
// print's pixels) stays whole in the picture. Drawn from seed. Throws
// std::runtime_error when the paper's margin leaves no room between its
// edge and the ink.
cv::Mat CropToPaper(const Photo& photo, cv::Rect ink, unsigned bandSides, uint32_t seed);

// The print turned by degrees (counterclockwise) on a canvas grown to hold
// it, paper around it.
cv::Mat Turn(const cv::Mat& print, double degrees);

} // namespace ocrpages
