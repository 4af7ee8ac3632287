/*
 * Makes repeatable randomness: a name hashes to a seed, and a generator the caller owns supplies
 * the numbers and coarse grids, advancing with each draw.
 */
#include "PageRandom.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace ocrpages {

uint32_t Seed(const QString& name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name.toUtf8()) {
        // Through uint8_t, as a byte above 127 in a signed char would flip the high bits too.
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    return hash;
}

double Uniform(std::mt19937& random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

cv::Mat Field(cv::Size size, int cells, std::mt19937& random)
{
    // Keeps the cells about square: 12 cells at 800x600 give 9 down, so 10 by 13 points.
    const int down = std::max(2, cells * size.height / std::max(1, size.width));
    cv::Mat coarse(down + 1, cells + 1, CV_32F);
    for (int r = 0; r < coarse.rows; ++r)
        for (int c = 0; c < coarse.cols; ++c)
            coarse.at<float>(r, c) = float(Uniform(random, -1.0, 1.0));
    cv::Mat field;
    cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
    return field;
}

} // namespace ocrpages
