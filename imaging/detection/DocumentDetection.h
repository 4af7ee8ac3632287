#pragma once
// Finds light paper documents lying on a darker stand in a camera frame and
// returns each one as a rotated rectangle in the frame's pixel coordinates
// (angle in [-90, 0), or exactly 0 for an upright bounding-box replacement).
//
// Detection arguments, in the order every detection call takes them:
//   medianAperture  median filter (odd, e.g. 9): the median along rows, then
//                   along columns, of the reduced copy's grey
//   sobelAperture   derivative aperture (e.g. 3); also taken off each side of
//                   the result at the working scale
//   scale           working scale of the reduced copy (raised to 0.1 at least)
//   minAreaRatio    smallest object area as a fraction of the frame area
//   image           8-bit BGR frame (grey and BGRA are accepted); never written
//   thresholdFactor k of the edge threshold mean + k * sqrt(standard deviation)
//
// A page that runs out of the picture comes out as its visible part: the
// rectangle has the page's orientation (never the frame edge's), its sides
// inside the picture are the page's own, and a side the frame cuts off lies
// at the frame's edge or beyond it (as far as the page's other sides reach
// inside the picture), so the rectangle may reach past the frame there but
// takes in no desk inside it. A page cut by two or three sides of the frame
// (larger than the view, or pushed across a corner) leaves only edge lines
// that cross the picture; the part of the picture on the lighter side of
// every line along it is taken as the page, unless a whole object lies
// outside it (then that object is the document and the line the edge of a
// mat or the desk). Edges that climb over more than four working
// pixels (the penumbra of a soft shadow) are no page edges.
//
// All functions keep no state and may run on several threads at once. Bad
// input (no pixels, wrong depth, a frame too small for the working scale,
// even or out-of-range apertures) makes them return false; no OpenCV
// exception leaves them.
#include <vector>

#include <opencv2/core.hpp>

// The detection arguments of the capture pipeline, which the live outlines,
// the probe, the benchmarks and the tests use too: a 9 x 9 median and 3 x 3
// derivatives on a copy reduced to a fifth (one working pixel is 5 frame
// pixels), objects of at least 1 % of the frame, threshold factor 8.
struct DetectionArguments {
    int medianAperture;
    int sobelAperture;
    float scale;
    float minAreaRatio;
    double thresholdFactor;
};
inline constexpr DetectionArguments kCaptureDetection{9, 3, 0.2f, 0.01f, 8.0};

// One rectangle: the largest object united with its neighbours of the same
// orientation and similar size (the two pages of an open book come out as
// one). The result is written only on success.
bool DetectDocument(cv::RotatedRect& result, int medianAperture, int sobelAperture, float scale, float minAreaRatio,
                    cv::Mat image, double thresholdFactor);

// Every object found, one rectangle each. The vector is cleared first; true
// when it is not empty.
bool DetectDocuments(std::vector<cv::RotatedRect>& result, int medianAperture, int sobelAperture, float scale,
                     float minAreaRatio, cv::Mat image, double thresholdFactor);

// The edge-density detector behind both: candidates in contour order.
bool FindDocumentCandidates(std::vector<cv::RotatedRect>& candidates, int medianAperture, int sobelAperture,
                            float scale, float minAreaRatio, cv::Mat image, double thresholdFactor);

// The selection behind DetectDocument. False, result untouched, when nothing
// is found or no candidate has a positive size.
bool SelectDocumentRect(cv::RotatedRect& result, int medianAperture, int sobelAperture, float scale,
                        float minAreaRatio, cv::Mat image, double thresholdFactor);

// Replaces a rectangle whose corners stick out of the bounding box of its own
// points by more than half its shorter side with that upright box (angle 0).
cv::RotatedRect RefineDocumentRect(const cv::RotatedRect& rect, const cv::Rect& bounds);

// The rectangle's four corners turned by its angle about its centre, rounded
// to whole pixels, with the first repeated at the end to close the outline.
std::vector<cv::Point> RectCorners(const cv::RotatedRect& rect);

enum class CornerFill { Fill, Erase };

// Closes a region that runs out of the picture at one corner: the run of the
// contour between its two ends on the frame is joined through the image
// corner and drawn filled (255) or erased (0) on the 8-bit mask. A contour at
// no corner is drawn as it is. False only for an empty contour.
bool FillCornerRegion(cv::Mat& mask, std::vector<cv::Point> contour, CornerFill mode);
