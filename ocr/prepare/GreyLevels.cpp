/*
 * Counts a grey picture's pixels by level, so that thresholds come from ranks in one cumulative
 * walk, and remaps levels through a table.
 */
#include "ocr/prepare/GreyLevels.h"

#include <cstdint>

#include <opencv2/imgproc.hpp>

cv::Mat GreyPage(const cv::Mat& image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

GreyLevels::GreyLevels(const cv::Mat& grey, const cv::Mat& mask)
{
    for (int r = 0; r < grey.rows; ++r) {
        const uint8_t* row = grey.ptr<uint8_t>(r);
        // A mask is read at grey's own rows and columns, so it must match its size.
        const uint8_t* in = mask.empty() ? nullptr : mask.ptr<uint8_t>(r);
        for (int c = 0; c < grey.cols; ++c)
            if (!in || in[c]) {
                ++count[row[c]];
                ++total;
            }
    }
}

int GreyLevels::Rank(double share) const
{
    // Rounded down: share 0.25 of 10 pixels gives 2, so the third darkest pixel's level is
    // returned.
    const size_t wanted = size_t(share * double(total));
    size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += count[size_t(v)];
        if (seen > wanted)
            return v;
    }
    return 255;
}

cv::Mat StretchLevels(const cv::Mat& grey, int low, int high)
{
    cv::Mat lut(1, 256, CV_8UC1);
    // With low 50 and high 150, level 70 becomes 51; levels below 50 saturate to 0.
    for (int v = 0; v < 256; ++v)
        lut.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(255.0 * (v - low) / double(high - low));
    cv::Mat out;
    cv::LUT(grey, lut, out);
    return out;
}
