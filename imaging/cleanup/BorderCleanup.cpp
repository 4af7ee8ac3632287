/*
 * Finds dark regions connected to the image edge and paints them white. CleanBorder starts a flood
 * from each unvisited dark edge pixel, and all floods share one mask, so a region is walked only
 * once. The inner rectangle stops them from following ink into the page. An opening then removes
 * thin parts from the mask before it is applied to the image.
 */
#include "imaging/cleanup/BorderCleanup.h"

#include <cmath>
#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/EdgeStrength.h"

namespace {

constexpr int kOpening = 21;  // regions thinner than this stay dark
constexpr int kPad = kOpening;

bool IsGreyImage(const cv::Mat& image)
{
    return HasPixels(image) && image.type() == CV_8UC1 && image.dims == 2;
}

} // namespace

bool CleanBorderFlood(const cv::Mat& image, cv::Mat& visited, cv::Point seed, cv::Rect inner)
{
    if (!IsGreyImage(image) || !IsGreyImage(visited) || image.size() != visited.size())
        return false;
    if (seed.x < 0 || seed.y < 0 || seed.x >= image.cols || seed.y >= image.rows)
        return false;
    if (image.at<uchar>(seed) != 0)
        return false;

    const int cols = image.cols;
    const int rows = image.rows;
    const auto insideInner = [&inner](int x, int y) {
        return x >= inner.x && x < inner.x + inner.width && y >= inner.y && y < inner.y + inner.height;
    };
    // An explicit stack replaces recursion, whose depth on a large dark region could exhaust the
    // call stack.
    std::vector<cv::Point> stack{seed};
    visited.at<uchar>(seed) = 255;
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        for (int nx = p.x - 1; nx <= p.x + 1; ++nx) {
            for (int ny = p.y - 1; ny <= p.y + 1; ++ny) {
                if (nx < 0 || ny < 0 || nx >= cols || ny >= rows || insideInner(nx, ny))
                    continue;
                uchar& mark = visited.at<uchar>(ny, nx);
                if (mark != 0 || image.at<uchar>(ny, nx) != 0)
                    continue;
                // Marking on push rather than on pop lets a pixel enter the stack only once.
                mark = 255;
                stack.emplace_back(nx, ny);
            }
        }
    }
    return true;
}

bool CleanBorder(cv::Mat& image, float marginRatio)
{
    if (!IsGreyImage(image) || !std::isfinite(marginRatio))
        return false;
    try {
        const int rows = image.rows;
        const int cols = image.cols;
        const int my = static_cast<int>(rows * marginRatio);
        const int mx = static_cast<int>(marginRatio * cols);
        // For 800 x 1000 pixels and a ratio of 0.05 this is 720 x 900 at (40, 50). From a ratio of
        // 0.5 on it is empty and the floods go anywhere.
        const cv::Rect inner(mx, my, cols - 2 * mx, rows - 2 * my);
        cv::Mat visited = cv::Mat::zeros(image.size(), CV_8U);

        // Seeds along the top and bottom rows, then the left and right columns.
        // A seed some earlier flood already reached adds nothing new.
        const auto seed = [&](int x, int y) {
            if (image.at<uchar>(y, x) == 0 && visited.at<uchar>(y, x) == 0)
                CleanBorderFlood(image, visited, {x, y}, inner);
        };
        for (int x = 0; x < cols; ++x) {
            seed(x, 0);
            seed(x, rows - 1);
        }
        for (int y = 0; y < rows; ++y) {
            seed(0, y);
            seed(cols - 1, y);
        }

        // A white frame around the mask keeps regions that touch the edge
        // from being eaten away there; the opening drops thin strokes.
        cv::Mat padded(rows + 2 * kPad, cols + 2 * kPad, CV_8U, cv::Scalar(255));
        visited.copyTo(padded(cv::Rect(kPad, kPad, cols, rows)));
        // A 5-pixel strip along the edge joins the 21-pixel frame and survives the opening. An
        // isolated 12-pixel stroke running inwards is too narrow for the ellipse, so beyond its
        // first few pixels it leaves the mask and keeps its ink.
        cv::morphologyEx(padded, padded, cv::MORPH_OPEN,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kOpening, kOpening)));
        // Opening never adds pixels, so only flooded ones turn white. This is the first write to
        // image; a failure in an earlier step leaves it unchanged.
        cv::bitwise_or(image, padded(cv::Rect(kPad, kPad, cols, rows)), image);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
