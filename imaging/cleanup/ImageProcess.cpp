/*
 * Cleans up page photographs by correcting brightness: a colour image is split into HSV, its V
 * plane is corrected and the planes are merged back, while a grey image is its own brightness.
 * WhitenBackground lifts paper pixels against a median background, with a binarized mask deciding
 * what counts as paper. RemoveShadow samples the background into a coarse grid, repairs the grid
 * and divides the brightness by it. The grid steps depend on their order and on 0 standing for an
 * unmeasured cell.
 */
#include "imaging/cleanup/ImageProcess.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/cleanup/Binarize.h"
#include "imaging/cleanup/BorderCleanup.h"
#include "imaging/detection/PolynomialFit.h"

namespace {

// The brightness channel: V of HSV for a colour image (hue and saturation
// kept in `planes`), the image itself (shared) for a grey one.
cv::Mat ValueChannel(const cv::Mat& source, std::vector<cv::Mat>& planes)
{
    // Callers tell grey from colour by whether planes is empty, so leftovers must go even when
    // nothing is split.
    planes.clear();
    if (source.channels() == 1)
        return source;
    cv::Mat hsv;
    cv::cvtColor(source, hsv, cv::COLOR_BGR2HSV);
    cv::split(hsv, planes);
    // The returned header shares its pixels with planes[2]. RemoveShadow relies on this: what it
    // writes to value is already in place when the planes are merged.
    return planes[2];
}

bool Supported(const cv::Mat& image)
{
    return !image.empty() && image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3);
}

// Whether a resize by `factor` leaves at least one pixel each way.
bool Reducible(const cv::Mat& image, double factor)
{
    // Rounds as cv::resize does when it derives the size from a factor. At 0.1, 5 pixels give 0.5,
    // which rounds to 0, while 6 give 1.
    return cvRound(image.cols * factor) >= 1 && cvRound(image.rows * factor) >= 1;
}

} // namespace

bool CImageProcess::WhitenBackground(const cv::Mat& source, cv::Mat& destination)
{
    if (!Supported(source) || !Reducible(source, 0.2))
        return false;
    try {
        std::vector<cv::Mat> planes;
        const cv::Mat value = ValueChannel(source, planes);

        cv::Mat background;
        cv::resize(value, background, cv::Size(), 0.2, 0.2, cv::INTER_LINEAR);
        // On the fifth-size copy, 21 pixels span about 105 of the source, wide enough for text
        // strokes to vanish from the background.
        cv::medianBlur(background, background, 21);
        cv::resize(background, background, value.size(), 0, 0, cv::INTER_LINEAR);

        cv::Mat paper;
        AdaptiveBinarize(value, paper);
        if (paper.empty())
            return false;
        // Must come before the loop: dark regions whitened in the mask count as paper and are
        // lifted against their own background. A desk pixel of 62 over a background of 60 becomes
        // 247.
        CleanBorder(paper, 0.05f);

        // Paper takes V - B + 245, ink keeps V; the source itself is never written.
        cv::Mat whitened(value.size(), CV_8UC1);
        for (int y = 0; y < value.rows; ++y) {
            const uchar* v = value.ptr<uchar>(y);
            const uchar* b = background.ptr<uchar>(y);
            const uchar* m = paper.ptr<uchar>(y);
            uchar* out = whitened.ptr<uchar>(y);
            for (int x = 0; x < value.cols; ++x) {
                // With a background of 190, a paper pixel of 180 becomes 235 and one of 210 is
                // capped at 255. The mask holds only 0 or 255, so one of the two terms added below
                // is always 0.
                const uchar lifted = cv::saturate_cast<uchar>(v[x] - b[x] + 245);
                out[x] = cv::saturate_cast<uchar>((lifted & m[x]) + (v[x] & (255 - m[x])));
            }
        }

        cv::Mat result;
        if (planes.empty()) {
            result = whitened;
        } else {
            planes[2] = whitened;
            cv::Mat hsv;
            cv::merge(planes, hsv);
            cv::cvtColor(hsv, result, cv::COLOR_HSV2BGR);
        }
        // Assigned only once the result is complete, so destination may even be the same object as
        // source.
        destination = result;
        return true;
    } catch (const std::exception&) {
        return false; // out of memory: destination untouched
    }
}

bool CImageProcess::RemoveShadow(cv::Mat& destination, const cv::Mat& source)
{
    destination = source;
    if (!Supported(source) || !Reducible(source, 0.1))
        return false;
    try {
        std::vector<cv::Mat> planes;
        cv::Mat value = ValueChannel(source, planes);

        const cv::Mat mask = ShadowBackgroundMask(value, ShadowThresholdMap(value));
        cv::Scalar mean, deviation;
        cv::meanStdDev(value, mean, deviation, mask);
        // An empty mask also ends here, because its mean is reported as 0.
        if (mean[0] < 120)
            return false; // no paper to speak of: too dark to correct
        // A mean of 180 with a deviation of 12 gives a floor of 150; darker cells are not taken as
        // paper.
        const int acceptFloor = static_cast<int>(mean[0] - 2.5 * deviation[0]);

        cv::Mat grid = SampleShadowGrid(value, mask, acceptFloor);
        if (cv::countNonZero(grid) == 0)
            return false; // nothing measured: flattening would only wash the page out
        // Outliers go first so that they cannot bend the fitted curves. Gaps are filled last,
        // because copied columns would otherwise pass for measurements in the fit.
        DropGridOutliers(grid);
        FitGridColumns(grid);
        FillGridGaps(grid);

        // From here on the pixels are written; for a grey image V is the source.
        FlattenIllumination(value, grid);
        if (planes.empty()) {
            WhitenMargins(value, cv::Mat());
            destination = value;
        } else {
            // Softening comes before the margin test, whose saturation limit of 50 therefore
            // admits original saturations up to 87 (87 * 87 / 150 = 50).
            SoftenSaturation(planes[1]);
            WhitenMargins(value, planes[1]);
            cv::Mat hsv;
            cv::merge(planes, hsv);
            // destination still shares the source's buffer, and its size and type fit the result,
            // so the colours are written into the source's pixels.
            cv::cvtColor(hsv, destination, cv::COLOR_HSV2BGR);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

cv::Mat ShadowThresholdMap(const cv::Mat& value)
{
    cv::Mat small;
    cv::resize(value, small, cv::Size(), 0.1, 0.1, cv::INTER_LINEAR);
    const int longer = std::max(value.cols, value.rows);
    // Always odd, so the box is centred on its pixel. A longer side of 4100 gives 1 + 2 * 20 = 41
    // reduced pixels, about 410 in the source.
    const int k = 1 + 2 * static_cast<int>(std::floor(0.005 * longer));
    cv::blur(small, small, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::subtract(small, cv::Scalar(25), small); // saturates at 0
    // Applied after the subtraction, so a local mean of 50 gives 40, not 25, and pixels of 40 or
    // darker never count as background.
    cv::max(small, cv::Scalar(40), small);
    cv::Mat threshold;
    cv::resize(small, threshold, value.size(), 0, 0, cv::INTER_LINEAR);
    return threshold;
}

// The erosion takes a 3-pixel rim off the background around dark pixels, so that the blurred edges
// of strokes do not darken the samples.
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
    // 3000 x 4000 pixels give 266 rows. An image more than 200 times as wide as high gives none,
    // and RemoveShadow then returns false. The product is taken in 64 bits so that it cannot
    // overflow.
    const int gridRows = width > 0 ? static_cast<int>(static_cast<long long>(height) * kShadowGridColumns / width) : 0;
    cv::Mat grid(gridRows, kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    const float pitch = static_cast<float>(width) / kShadowGridColumns;
    // Under 200 pixels wide the pitch is below one pixel: neighbouring cells
    // then share their pixel.
    const int side = std::max(1, static_cast<int>(pitch));

    for (int i = 0; i < gridRows; ++i) {
        // Each start is computed from the fractional pitch, so rounding does not add up. At a
        // pitch of 15.5 the cells are 15 pixels wide and start at 0, 15, 31.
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
            // Half of the pixels the cell really has, not of the pitch
            // squared, which a cell of side trunc(pitch) may never reach.
            const long area = static_cast<long>(bottom - top) * (right - left);
            // A 15 x 15 cell has 225 pixels and needs 113 in the mask. The test for 0 also
            // protects the division from cells cut down to nothing.
            if (count == 0 || 2 * count < area)
                continue;
            const double mean = static_cast<double>(sum) / static_cast<double>(count);
            if (mean >= acceptFloor)
                grid.at<uchar>(i, j) = cv::saturate_cast<uchar>(static_cast<int>(mean + 0.5));
        }
    }
    return grid;
}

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
        // Ends of 180 and 200 give 170, so a cell of 168 is dropped and one of 171 stays. The two
        // end cells always lie above the limit.
        const int low = std::min(grid.at<uchar>(first, j), grid.at<uchar>(last, j)) - 10;
        for (int i = first; i <= last; ++i) {
            uchar& cell = grid.at<uchar>(i, j);
            if (cell && cell <= low)
                cell = 0;
        }
    }
}

void FitGridColumns(cv::Mat& grid)
{
    const int rows = grid.rows;
    std::vector<cv::Point> cells;
    std::vector<double> curve;
    for (int j = 0; j < grid.cols; ++j) {
        cells.clear();
        // Each point holds the row as x and the brightness as y. They are collected in row order,
        // so the last x minus the first is the span tested below.
        for (int i = 0; i < rows; ++i)
            if (const uchar v = grid.at<uchar>(i, j))
                cells.emplace_back(i, v);
        const int n = static_cast<int>(cells.size());
        // With 266 rows a column needs 13 measurements spanning at least 88 rows; a parabola
        // through fewer would swing freely in the rows it has to invent.
        if (n < 5 || n < rows / 20 || cells.back().x - cells.front().x < rows / 3)
            continue;
        // The curve replaces the column whatever the outlier verdict: the
        // dark cells were dropped before, what is left is the lighting.
        curve.clear();
        FitPolynomial(cells, curve, 0.2f);
        if (curve.empty())
            continue;
        // Rows without a measurement get a value too. A curve value below 1 truncates to 0 and so
        // becomes a gap for FillGridGaps.
        for (int i = 0; i < rows; ++i)
            grid.at<uchar>(i, j) = static_cast<uchar>(std::clamp(EvalPolynomial(curve, i), 0.0, 255.0));
    }
}

void FillGridGaps(cv::Mat& grid)
{
    const int columns = grid.cols;
    for (int j = 0; j < columns; ++j) {
        for (int i = 0; i < grid.rows; ++i) {
            if (grid.at<uchar>(i, j))
                continue;
            for (int d = 1; d < kShadowGridColumns; ++d) {
                int from = -1;
                if (j + d < columns && grid.at<uchar>(i, j + d))
                    from = j + d;
                else if (j - d >= 0 && grid.at<uchar>(i, j - d))
                    from = j - d;
                if (from >= 0) {
                    // The loop goes on with the copied cells, and columns further right can draw
                    // on this one. A row without a measurement in any column stays 0, which
                    // FlattenIllumination treats as 60.
                    grid.col(from).copyTo(grid.col(j));
                    break;
                }
            }
        }
    }
}

void FlattenIllumination(cv::Mat& value, const cv::Mat& grid)
{
    if (value.empty() || grid.empty())
        return;
    cv::Mat light;
    cv::resize(grid, light, value.size(), 0, 0, cv::INTER_LINEAR);

    // v * 255 div max(g, 60), capped at 255, for every pair: a 64 KiB table.
    static const std::vector<uchar> table = [] {
        // Filled on the first call and shared by later ones. A brightness of 150 under light of
        // 200 becomes 191; under light of 30 the divisor is 60, which limits how far dark areas
        // are amplified.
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
    // A saturation of 60 drops to 24, while 150 stays 150, so the curve meets the unchanged range
    // without a jump.
    for (int s = 0; s < 256; ++s)
        table.at<uchar>(s) = static_cast<uchar>(s <= 150 ? s * s / 150 : s);
    cv::LUT(saturation, table, saturation);
}

void WhitenMargins(cv::Mat& value, const cv::Mat& saturation)
{
    const int width = value.cols, height = value.rows;
    const int mx = static_cast<int>(0.05 * width), my = static_cast<int>(0.05 * height);
    const bool grey = saturation.empty();
    for (int y = 0; y < height; ++y) {
        uchar* v = value.ptr<uchar>(y);
        const uchar* s = grey ? nullptr : saturation.ptr<uchar>(y);
        const bool innerRow = y >= my && y <= height - my - 1;
        for (int x = 0; x < width; ++x) {
            if (innerRow && x >= mx && x <= width - mx - 1) {
                // The loop's own increment then lands on the first pixel of the right band: at
                // width 1000, x jumps from 50 to 949 and goes on at 950.
                x = width - mx - 1; // jump over the inner part of the row
                continue;
            }
            if (v[x] >= 215 && (grey || s[x] <= 50))
                v[x] = 255;
        }
    }
}
