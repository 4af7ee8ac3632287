/*
 * Cuts a rotated or an upright rectangle out of an image into a matrix of its own. For a rotated
 * one, each output pixel is traced back to the frame position it samples; an upright one is
 * clamped to the image and copied. RotateCropImage only checks the sides before handing over to
 * RotateCropImageRemap. Unusable input and exceptions caught from the library end in an empty
 * matrix or false.
 */
#include "imaging/detection/RotateCrop.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/EdgeStrength.h"

cv::Mat RotateCropImage(const cv::Mat& image, const cv::RotatedRect& rect)
{
    // Written as a negation so that NaN sides are refused as well.
    if (!(rect.size.width >= 1 && rect.size.height >= 1))
        return {};
    return RotateCropImageRemap(rect, image);
}

cv::Mat RotateCropImageRemap(const cv::RotatedRect& rect, const cv::Mat& image)
{
    if (!HasPixels(image) || image.dims != 2)
        return {};
    const float a = rect.angle;
    if (!std::isfinite(a) || !std::isfinite(rect.center.x) || !std::isfinite(rect.center.y))
        return {};
    // Output sides beyond this are no crop of any real frame.
    constexpr float kLargest = 1 << 20;
    // This also stops NaN sides and keeps large ones within int for the casts below.
    if (!(rect.size.width < kLargest && rect.size.height < kLargest))
        return {};

    float turn, hx, hy;
    int outW, outH;
    // Beyond 45 degrees the box is read with its sides exchanged, so an angle in [-90, 0) never
    // needs a turn of more than 45. A 200 x 100 box at -80 is turned by 10 and comes out 100 wide
    // and 200 high.
    if (std::fabs(a) <= 45) {
        turn = a;
        outW = static_cast<int>(rect.size.width);
        outH = static_cast<int>(rect.size.height);
        hx = outW * 0.5f;
        hy = outH * 0.5f;
    } else {
        turn = a < -45 ? a + 90 : a - 90;
        outW = static_cast<int>(rect.size.height);
        outH = static_cast<int>(rect.size.width);
        hx = rect.size.height * 0.5f;
        hy = rect.size.width * 0.5f;
    }
    // The casts cut off fractions, so a side of 0.8 ends up as 0 and is refused here.
    if (outW <= 0 || outH <= 0)
        return {};

    try {
        const float radians = turn * 3.14159f / 180;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        const float cx = rect.center.x, cy = rect.center.y;
        const float maxX = static_cast<float>(image.cols - 1);
        const float maxY = static_cast<float>(image.rows - 1);
        cv::Mat mapX(outH, outW, CV_32F), mapY(outH, outW, CV_32F);
        cv::Mat outside = cv::Mat::zeros(outH, outW, CV_8U);
        bool anyOutside = false;
        for (int v = 0; v < outH; ++v) {
            float* mx = mapX.ptr<float>(v);
            float* my = mapY.ptr<float>(v);
            uchar* out = outside.ptr<uchar>(v);
            const float dy = v - hy;
            for (int u = 0; u < outW; ++u) {
                const float dx = u - hx;
                // The offset from the output's centre is rotated and added to the box's centre.
                // For a 20 x 10 box at (50, 40) with angle 0, output pixel (0, 0) has the offset
                // (-10, -5) and samples (40, 35).
                mx[u] = cx + dx * c - dy * s;
                my[u] = cy + dx * s + dy * c;
                // Positions up to the last pixel's centre count as inside; those past it would
                // blend with the black border in remap, so they are marked to be painted over.
                if (mx[u] < 0 || mx[u] > maxX || my[u] < 0 || my[u] > maxY) {
                    out[u] = 255;
                    anyOutside = true;
                }
            }
        }
        cv::Mat result;
        cv::remap(image, result, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        // Parts of the rectangle beyond the frame read as paper, not black.
        if (anyOutside)
            result.setTo(cv::Scalar::all(255), outside);
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

bool CropRect(const cv::Mat& image, std::vector<cv::Mat>& output, int x, int y, int width, int height)
{
    if (!HasPixels(image) || image.dims != 2)
        return false;
    // Wide arithmetic: far-off rectangles must not wrap around.
    long long left = x, top = y;
    long long right = static_cast<long long>(x) + width;
    long long bottom = static_cast<long long>(y) + height;
    // Clamping shortens the rectangle rather than moving it: x = -5 with width 20 leaves columns 0
    // to 14.
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(image.cols));
    bottom = std::min(bottom, static_cast<long long>(image.rows));
    // Rectangles wholly outside the image and those with a zero or negative side end here.
    if (right - left <= 0 || bottom - top <= 0)
        return false;
    try {
        const cv::Rect part(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                            static_cast<int>(bottom - top));
        // The piece is appended, so earlier entries stay, and the clone keeps it independent of
        // the source image's pixels.
        output.push_back(image(part).clone());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
