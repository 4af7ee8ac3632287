#pragma once
#include <opencv2/core.hpp>

// Clean-ups that make a photographed page look like a scan. Images are 8-bit,
// three channels in BGR order or one grey channel. The operations keep no
// state; an instance exists only to be called.
class CImageProcess {
public:
    CImageProcess() = default;
    virtual ~CImageProcess() = default;

    // Turns the paper white and keeps the ink. Writes a new image of the
    // source's size and channel count into destination and returns true; the
    // source is never written. False, destination untouched, for an image
    // without pixels or too small to estimate its background.
    bool WhitenBackground(const cv::Mat& source, cv::Mat& destination);

    // Flattens uneven lighting across a page. destination first shares
    // source; on success the flattened image is written through it (so the
    // source's pixels may change) and true is returned. False, with the source
    // unchanged, for an image without pixels, too small to scale down to a
    // tenth (under 6 pixels either way), with a background too dark to
    // correct, or where no part of the page could be measured.
    bool RemoveShadow(cv::Mat& destination, const cv::Mat& source);
};

// The steps of the shadow removal, each usable on its own. `value` is the
// brightness channel (grey, or the V of HSV); the sampling grid has
// kShadowGridColumns columns of 8-bit cells, 0 meaning "no measurement".
constexpr int kShadowGridColumns = 200;

// Rough per-pixel background threshold from a smoothed tenth-size copy:
// max(local mean - 25, 40), scaled back to the value's size.
cv::Mat ShadowThresholdMap(const cv::Mat& value);

// 255 where value lies above the threshold map, eroded once with a 7 x 7
// square; the image edge does not erode.
cv::Mat ShadowBackgroundMask(const cv::Mat& value, const cv::Mat& threshold);

// Measures the background brightness in square cells of side trunc(width /
// 200), at least one pixel, cut at the image's edges: a cell with at least
// half of its pixels in the mask and a masked mean at acceptFloor or above
// gets that mean, rounded; others stay 0. The grid has (height * 200) div
// width rows.
cv::Mat SampleShadowGrid(const cv::Mat& value, const cv::Mat& mask, int acceptFloor);

// In each grid column, zeroes the measured cells at or below the darker of the
// column's first and last measurement minus 10.
void DropGridOutliers(cv::Mat& grid);

// Replaces each grid column with enough measurements (at least 5, at least a
// twentieth of the rows, spanning at least a third of them) by its
// least-squares parabola over the rows, clamped to 0..255. Other columns keep
// their cells.
void FitGridColumns(cv::Mat& grid);

// Fills each grid cell still 0 by copying in the whole nearest column that
// has a measurement in that row, the right one first at equal distance.
void FillGridGaps(cv::Mat& grid);

// Divides value by the grid scaled to the value's size (never by less than
// 60), so the measured background becomes 255: v = min(255, v * 255 div g).
void FlattenIllumination(cv::Mat& value, const cv::Mat& grid);

// Pales weak colours: every saturation s <= 150 becomes floor(s * s / 150).
void SoftenSaturation(cv::Mat& saturation);

// Sets to 255 the bright values (>= 215) in the outer 5 % band of the image;
// for a colour image only where the saturation is at most 50. Pass an empty
// saturation for a grey image.
void WhitenMargins(cv::Mat& value, const cv::Mat& saturation);
