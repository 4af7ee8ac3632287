#pragma once
// The randomness the benchmark's pages are drawn with, always from a
// generator seeded by the page's name, so a page is the same in every run.
#include <cstdint>
#include <random>

#include <QString>

#include <opencv2/core.hpp>

namespace ocrpages {

// A page's seed from its name (FNV-1a of its UTF-8): the same randomness for
// the same page in every run, whatever else is made.
uint32_t Seed(const QString& name);

// A value drawn evenly from [low, high).
double Uniform(std::mt19937& random, double low, double high);

// A slowly varying field in about [-1, 1] of the given size (32-bit float):
// random values on a grid of about cells across, smoothly enlarged.
cv::Mat Field(cv::Size size, int cells, std::mt19937& random);

} // namespace ocrpages
