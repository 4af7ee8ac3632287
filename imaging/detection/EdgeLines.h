#pragma once
// Straightening a detected page by its real edges: a line is searched near
// each side of the detected rectangle, the four lines are intersected into the
// page's corners, and those are mapped onto an upright rectangle.
#include <vector>

#include <opencv2/core.hpp>

// One straight line: x cos(theta) + y sin(theta) = rho, with a unit direction
// along it and one point on it. The four reserved values are always 0.
struct LineRecord {
    float directionX = 0.0f;
    float directionY = 0.0f;
    float pointX = 0.0f;
    float pointY = 0.0f;
    float reserved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    double theta = 0.0;  // radians
    double rho = 0.0;
    double score = 0.0;
};

// The 3 x 3 perspective transform (doubles) from frame coordinates onto an
// upright page of resultSize, found from the page edges near the detected
// rectangle `rect`; a side whose edge is not found keeps the rectangle's side.
// A positive margin crops that many pixels off every side. The detection
// arguments are those of DetectDocument. Returns an empty matrix (and a zero
// size) when no usable page comes out: bad input, degenerate corners, or a
// page not larger than twice the margin; the caller then keeps its frame.
cv::Mat FindEdgeLines(cv::Size& resultSize, int margin, const cv::RotatedRect& rect, int medianAperture,
                      int sobelAperture, float scale, cv::Mat image, double thresholdFactor);

// Hough vote over the set pixels of an 8-bit mask, restricted to normals from
// lowestTheta to highestTheta (radians), with linear rho interpolation. The
// result is cleared and gets the strongest line with at least minVotes, if any.
void VoteLines(const cv::Mat& mask, std::vector<LineRecord>& result, int minVotes, double rhoStep, double thetaStep,
               double lowestTheta, double highestTheta);

// The line through two points (score 0).
LineRecord LineThroughPoints(float x1, float y1, float x2, float y2);

// Order by score, highest first (false for equal scores).
bool CompareLineScore(const LineRecord& a, const LineRecord& b);
