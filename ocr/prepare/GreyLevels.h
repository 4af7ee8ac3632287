#pragma once
// The grey image every step of the preparation works on, and the count of
// its levels that sets their thresholds: a picture's grey, the level below
// which a share of its pixels lies, a linear stretch of levels. Takes 8-bit
// images; gives 8-bit grey.
#include <array>
#include <cstddef>

#include <opencv2/core.hpp>

// A BGR picture as grey; a grey one as it is (shared, not copied).
cv::Mat GreyPage(const cv::Mat& image);

// The grey levels of an 8-bit one-channel image (where the mask, when
// given, is not 0).
struct GreyLevels {
    std::array<size_t, 256> count{};
    size_t total = 0;

    explicit GreyLevels(const cv::Mat& grey, const cv::Mat& mask = cv::Mat());
    // The lowest level that, with the levels below it, holds more than
    // share of the pixels counted; 255 when none does.
    int Rank(double share) const;
};

// A new image: levels [low, high] mapped to [0, 255] linearly, clamped.
// low < high.
cv::Mat StretchLevels(const cv::Mat& grey, int low, int high);
