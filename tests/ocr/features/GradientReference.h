/*
 * Turns a byte image into 512 floats, a histogram of gradient strength over 8 x 8 zones and 8
 * directions. Ink is first scaled to a common mean; then each pixel's gradient is shared among the
 * nearest zones and the two directions beside its angle. It is a single function without state, so
 * tests can call it on any image of at least 8 x 8 pixels.
 */
#pragma once
// The gradient feature written out step by step as its definition reads,
// with the arc tangent and the four sines and cosines per pixel: the
// extractor, which computes the same weights from the gradient's components,
// must agree with it within float rounding. It also made the golden vector.
#include <cmath>
#include <vector>

#include "ocr/records/OcrRecord.h"

namespace ocrtest {

inline std::vector<float> ReferenceGradientFeature(const OcrRecord& image)
{
    const int NY = 8, NX = 8, ND = 8;
    const int H = image.rows, W = image.cols;
    const int zh = H / NY, zw = W / NX;
    const double twoPi = 6.283185307179586;
    std::vector<float> hist(size_t(NY * NX * ND), 0.0f);
    // The border of zeros lets the 3 x 3 window run over edge pixels.
    std::vector<std::vector<float>> P(size_t(H + 2), std::vector<float>(size_t(W + 2), 0.0f));
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            P[size_t(r + 1)][size_t(c + 1)] = image.As<uint8_t>()[size_t(r) * W + c];
    double sum = 0.0;
    long count = 0;
    for (auto& row : P)
        for (float v : row)
            if (v >= 1.0f) {
                sum += v;
                ++count;
            }
    // The mean is taken over ink alone, so ink of 100 and 200 becomes 133.3 and 266.7. A blank
    // image has none to divide by.
    if (count > 0) {
        const float m = float(sum / double(count));
        for (auto& row : P)
            for (float& v : row)
                if (v >= 1.0f)
                    v = v / m * 200.0f;
    }
    for (int r = 1; r <= H; ++r) {
        for (int c = 1; c <= W; ++c) {
            const auto p = [&](int rr, int cc) { return P[size_t(rr)][size_t(cc)]; };
            const float GX = (p(r - 1, c + 1) + 2 * p(r, c + 1) + p(r + 1, c + 1)) -
                             (p(r - 1, c - 1) + 2 * p(r, c - 1) + p(r + 1, c - 1));
            const float GY = (p(r + 1, c - 1) + 2 * p(r + 1, c) + p(r + 1, c + 1)) -
                             (p(r - 1, c - 1) + 2 * p(r - 1, c) + p(r - 1, c + 1));
            const float g = std::sqrt(GX * GX + GY * GY);
            double phi = std::atan2(double(GY), double(GX));
            if (phi < 0)
                phi += twoPi;
            const float fy = float(r - 1) / float(zh) + 0.5f / float(zh);
            const float fx = float(c - 1) / float(zw) + 0.5f / float(zw);
            const double b = twoPi / ND;
            const double fd = phi / b;
            // With zones of 8 pixels, row 5 lies at 0.6875 and is shared by zones 0 and 1 as
            // 0.8125 and 0.1875. Row 2, at 0.3125, gets y0 = y1 = 0 and counts whole.
            const int y0 = std::max(int(fy - 0.5f), 0), y1 = std::min(int(fy + 0.5f), NY - 1);
            const int x0 = std::max(int(fx - 0.5f), 0), x1 = std::min(int(fx + 0.5f), NX - 1);
            const int d0 = int(fd), d1 = d0 + 1;
            const double a1 = d1 * b - phi, a0 = b - a1;
            // Equals sin(a0 + a1), the sine of 45 degrees, so it is not zero.
            const double s = std::cos(a1) * std::sin(a0) + std::cos(a0) * std::sin(a1);
            const double w0 = std::sin(a1) / s, w1 = std::sin(a0) / s;
            for (int y = y0; y <= y1; ++y) {
                float wy = g;
                if (y0 != y1)
                    wy = y == y0 ? (float(y1) + 0.5f - fy) * g : (fy - (float(y0) + 0.5f)) * g;
                for (int x = x0; x <= x1; ++x) {
                    float w = wy;
                    if (x0 != x1)
                        w = x == x0 ? (float(x1) + 0.5f - fx) * wy : (fx - (float(x0) + 0.5f)) * wy;
                    hist[size_t((y * NX + x) * ND + d0 % ND)] += float(w * w0);
                    hist[size_t((y * NX + x) * ND + d1 % ND)] += float(w * w1);
                }
            }
        }
    }
    return hist;
}

} // namespace ocrtest
