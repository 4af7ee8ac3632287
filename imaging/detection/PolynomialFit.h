#pragma once
// Least-squares fit of a low-degree curve y = c0 + c1 x (+ c2 x^2) with a
// verdict on how many points lie far from it.
#include <vector>

#include <opencv2/core.hpp>

// SolvePolynomialFit on the points converted to single precision.
bool FitPolynomial(const std::vector<cv::Point>& points, std::vector<double>& coefficients, float outlierLimit);

// Fits a parabola (a straight line for exactly two points) and writes its
// coefficients, c0 first. Fewer than two points: false, coefficients untouched.
// Otherwise the coefficients are always written, and the result says whether
// the share of outliers (residual above mean + 1.5 standard deviations, or
// above 5) is at most outlierLimit.
bool SolvePolynomialFit(const std::vector<cv::Point2f>& points, std::vector<double>& coefficients, float outlierLimit);

// The polynomial's value at x; 0 for no coefficients.
double EvalPolynomial(const std::vector<double>& coefficients, double x);
