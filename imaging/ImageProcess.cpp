/*
 * Evens out the lighting of a photographed page on 8-bit single-channel planes of brightness and
 * saturation. A local threshold map yields a mask of bright background, the mask decides which
 * pixels are averaged into a coarse grid of paper brightness, and the grid, enlarged again, is the
 * light each pixel is divided by. In the grid 0 means no measurement, which ties its steps
 * together: dropping outliers makes new gaps, so it has to come before the filling. Softening the
 * saturation and whitening the margins work on their own planes and need no grid.
 */
#include "imaging/ImageProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

cv::Mat ShadowThresholdMap(const cv::Mat& value)
{
    cv::Mat small;
    // The local mean is taken at a tenth of the size, which keeps a wide blur cheap.
    cv::resize(value, small, cv::Size(), 0.1, 0.1, cv::INTER_LINEAR);
    const int longer = std::max(value.cols, value.rows);
    // The kernel side is always odd, so it has a centre pixel. A longer side of 3300 gives 1 + 2 *
    // 16 = 33, which spans about 330 pixels of the full image.
    const int k = 1 + 2 * static_cast<int>(std::floor(0.005 * longer));
    cv::blur(small, small, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::subtract(small, cv::Scalar(25), small); // saturates at 0
    // A local mean of 200 gives a threshold of 175; a mean of 50 would give 25 and is raised to
    // 40, so very dark areas do not pass as background.
    cv::max(small, cv::Scalar(40), small);
    cv::Mat threshold;
    cv::resize(small, threshold, value.size(), 0, 0, cv::INTER_LINEAR);
    return threshold;
}

// Keeps pixels brighter than their threshold, then takes away those within three pixels of a
// darker one, so the blurred rims of letters do not pull the paper average down.
cv::Mat ShadowBackgroundMask(const cv::Mat& value, const cv::Mat& threshold)
{
    cv::Mat mask;
    cv::compare(value, threshold, mask, cv::CMP_GT);
    // The default border value of erosion is the maximum: the edge does not erode.
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    return mask;
}

cv::Mat SampleShadowGrid(const cv::Mat& value, const cv::Mat& mask, int acceptFloor)
{
    const int width = value.cols, height = value.rows;
    // The row count follows the aspect ratio, which keeps the cells about square; the product is
    // formed in 64 bits so that a tall image cannot overflow it.
    const int gridRows = width > 0 ? static_cast<int>(static_cast<long long>(height) * kShadowGridColumns / width) : 0;
    cv::Mat grid(gridRows, kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    const float pitch = static_cast<float>(width) / kShadowGridColumns;
    const int side = static_cast<int>(pitch);
    if (side < 1)
        return grid; // no cell can hold enough pixels
    // At least half of a cell's area must be background. A cell cut short by the lower edge is
    // held to the same number.
    const float needed = 0.5f * pitch * pitch;

    for (int i = 0; i < gridRows; ++i) {
        // Each start is computed from the fractional pitch, so rounding does not add up across the
        // grid.
        const int top = static_cast<int>(static_cast<float>(i) * pitch);
        const int bottom = std::min(top + side, height);
        for (int j = 0; j < kShadowGridColumns; ++j) {
            const int left = static_cast<int>(static_cast<float>(j) * pitch);
            const int right = std::min(left + side, width);
            long count = 0, sum = 0;
            for (int y = top; y < bottom; ++y) {
                const uchar* v = value.ptr<uchar>(y);
                const uchar* m = mask.ptr<uchar>(y);
                for (int x = left; x < right; ++x) {
                    if (m[x]) {
                        ++count;
                        sum += v[x];
                    }
                }
            }
            if (static_cast<float>(count) < needed)
                continue;
            const double mean = static_cast<double>(sum) / static_cast<double>(count);
            if (mean >= acceptFloor)
                grid.at<uchar>(i, j) = cv::saturate_cast<uchar>(static_cast<int>(mean + 0.5));
        }
    }
    return grid;
}

// Judges each column against the dimmer of its topmost and lowest measurements. With ends of 200
// and 180 the limit is 170, and cells of 1 to 170 between them become gaps; the ends themselves
// always survive.
void DropGridOutliers(cv::Mat& grid)
{
    for (int j = 0; j < grid.cols; ++j) {
        int first = -1, last = -1;
        for (int i = 0; i < grid.rows; ++i) {
            if (grid.at<uchar>(i, j)) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0 || first == last)
            continue; // fewer than two measurements
        const int low = std::min(grid.at<uchar>(first, j), grid.at<uchar>(last, j)) - 10;
        for (int i = first; i <= last; ++i) {
            uchar& cell = grid.at<uchar>(i, j);
            if (cell && cell <= low)
                cell = 0;
        }
    }
}

void FillGridGaps(cv::Mat& grid)
{
    const int columns = grid.cols;
    for (int j = 0; j < columns; ++j) {
        for (int i = 0; i < grid.rows; ++i) {
            if (grid.at<uchar>(i, j))
                continue;
            // The search widens one column at a time and prefers the right neighbour at equal
            // distance. The whole column is copied, replacing its own measurements too. A row with
            // no measurement at all finds no source and stays 0.
            for (int d = 1; d < kShadowGridColumns; ++d) {
                int from = -1;
                if (j + d < columns && grid.at<uchar>(i, j + d))
                    from = j + d;
                else if (j - d >= 0 && grid.at<uchar>(i, j - d))
                    from = j - d;
                if (from >= 0) {
                    grid.col(from).copyTo(grid.col(j));
                    break;
                }
            }
        }
    }
}

// Paper as bright as its measured light becomes 255, while a pixel of 120 under light of 180
// becomes 170. The floor of 60 limits the gain to 4.25 and covers grid cells still at 0.
void FlattenIllumination(cv::Mat& value, const cv::Mat& grid)
{
    if (value.empty() || grid.empty())
        return;
    cv::Mat light;
    cv::resize(grid, light, value.size(), 0, 0, cv::INTER_LINEAR);

    // v * 255 div max(g, 60), capped at 255, for every pair: a 64 KiB table.
    static const std::vector<uchar> table = [] {
        std::vector<uchar> t(256 * 256);
        for (int g = 0; g < 256; ++g)
            for (int v = 0; v < 256; ++v)
                t[static_cast<size_t>(g * 256 + v)] = static_cast<uchar>(std::min(255, v * 255 / std::max(g, 60)));
        return t;
    }();

    for (int y = 0; y < value.rows; ++y) {
        uchar* v = value.ptr<uchar>(y);
        const uchar* g = light.ptr<uchar>(y);
        for (int x = 0; x < value.cols; ++x)
            v[x] = table[static_cast<size_t>(g[x]) * 256 + v[x]];
    }
}

void SoftenSaturation(cv::Mat& saturation)
{
    cv::Mat table(1, 256, CV_8UC1);
    // Weak colours fade most: 60 becomes 24, 120 becomes 96. The curve meets the unchanged part at
    // 150, so there is no jump.
    for (int s = 0; s < 256; ++s)
        table.at<uchar>(s) = static_cast<uchar>(s <= 150 ? s * s / 150 : s);
    cv::LUT(saturation, table, saturation);
}

void WhitenMargins(cv::Mat& value, const cv::Mat& saturation)
{
    const int width = value.cols, height = value.rows;
    // The band is 5 percent of each side: at a width of 1000 the columns 0 to 49 and 950 to 999.
    // Below 20 pixels it is empty.
    const int mx = static_cast<int>(0.05 * width), my = static_cast<int>(0.05 * height);
    const bool grey = saturation.empty();
    for (int y = 0; y < height; ++y) {
        uchar* v = value.ptr<uchar>(y);
        const uchar* s = grey ? nullptr : saturation.ptr<uchar>(y);
        const bool innerRow = y >= my && y <= height - my - 1;
        for (int x = 0; x < width; ++x) {
            if (innerRow && x >= mx && x <= width - mx - 1) {
                // The loop's own increment then lands on the first column of the right band.
                x = width - mx - 1; // jump over the inner part of the row
                continue;
            }
            if (v[x] >= 215 && (grey || s[x] <= 50))
                v[x] = 255;
        }
    }
}
