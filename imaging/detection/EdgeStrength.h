#pragma once
// Pieces shared by the document detector and the edge-line search.
#include <opencv2/core.hpp>

// True when the image has a pixel buffer and at least one element.
bool HasPixels(const cv::Mat& image);

// The working scale of a detection call: the requested scale, raised to 0.1.
float DetectionWorkingScale(float scale);

// Size of the image reduced by the factor as cv::resize computes it when no
// target size is given; false when a side would come out below one pixel.
bool ReducedSize(const cv::Mat& image, float factor, cv::Size& size);

// Pixel-centre mapping between frame coordinates and those of a copy reduced
// by the factor with cv::resize: working pixel u samples frame position
// (u + 0.5) / factor - 0.5, so plain division would shift every result by
// (1 / factor - 1) / 2 pixels towards the top left.
inline float ToReduced(float frame, float factor) { return (frame + 0.5f) * factor - 0.5f; }
inline float FromReduced(float reduced, float factor) { return (reduced + 0.5f) / factor - 0.5f; }

// 255 where the edge strength lies above mean + factor * sqrt(standard
// deviation) of the whole strength image, else 0 (8-bit).
cv::Mat ThresholdEdgeStrength(const cv::Mat& strength, double factor);

