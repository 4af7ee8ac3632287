#include "ocr/features/GradientFeatureExtractorImp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kContrastTarget = 200.0f;

// cos and sin of direction k x 45 degrees.
constexpr double kCos[9] = {1.0, 0.7071067811865476, 0.0, -0.7071067811865476, -1.0,
                            -0.7071067811865476, 0.0, 0.7071067811865476, 1.0};
constexpr double kSin[9] = {0.0, 0.7071067811865476, 1.0, 0.7071067811865476, 0.0,
                            -0.7071067811865476, -1.0, -0.7071067811865476, 0.0};
// sin of the angle between neighbouring directions, the parallelogram's
// denominator (the sum of the two sines' products is always sin 45).
constexpr double kSin45 = 0.7071067811865476;

// The direction d0 with the gradient's angle in [d0 x 45, (d0 + 1) x 45].
// On a boundary either neighbour serves: the far one gets weight 0.
int Octant(float gx, float gy)
{
    const float ax = std::fabs(gx), ay = std::fabs(gy);
    if (gy >= 0.0f)
        return gx >= 0.0f ? (ay <= ax ? 0 : 1) : (ay >= ax ? 2 : 3);
    return gx < 0.0f ? (ay <= ax ? 4 : 5) : (ay >= ax ? 6 : 7);
}

// The neighbouring zones of a pixel centre at zone coordinate f and their
// weights per unit of magnitude (bilinear between zone centres).
struct ZoneSpan {
    int first, last;
    float w0, w1;  // of first and last; w0 = 1 when they are one zone
};

ZoneSpan Span(float f, int zones)
{
    ZoneSpan s;
    s.first = std::max(static_cast<int>(f - 0.5f), 0);
    s.last = std::min(static_cast<int>(f + 0.5f), zones - 1);
    if (s.first == s.last) {
        s.w0 = 1.0f;
        s.w1 = 0.0f;
    } else {
        s.w0 = float(s.last) + 0.5f - f;
        s.w1 = f - (float(s.first) + 0.5f);
    }
    return s;
}

} // namespace

OcrRecord* CGradientFeatureExtractorImp::Extract(const OcrRecord* image, int) const
{
    if (!ZonedImage(image))
        return nullptr;
    const int h = image->rows, w = image->cols;
    const int nd = m_directions, ny = m_zoneRows, nx = m_zoneCols;
    const int zh = h / ny, zw = w / nx;
    const int pw = w + 2;

    // Padded image with its ink scaled to mean 200.
    std::vector<float> p(size_t(h + 2) * pw, 0.0f);
    const uint8_t* in = image->As<uint8_t>();
    double sum = 0.0;
    long count = 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const uint8_t v = in[size_t(r) * w + c];
            p[size_t(r + 1) * pw + c + 1] = v;
            if (v >= 1) {
                sum += v;
                ++count;
            }
        }
    }
    if (count > 0) {
        const float mean = static_cast<float>(sum / double(count));
        for (float& v : p) {
            if (v >= 1.0f)
                v = v / mean * kContrastTarget;
        }
    }

    RecordPtr out(CreateRecord(kRecordFloat, 1, ny * nx * nd));
    if (!out)
        return nullptr;
    float* hist = out->As<float>();
    // Zone coordinates of the pixel centres, one per row and column.
    std::vector<ZoneSpan> rowSpan(static_cast<size_t>(h)), colSpan(static_cast<size_t>(w));
    for (int r = 0; r < h; ++r)
        rowSpan[size_t(r)] = Span(float(r) / float(zh) + 0.5f / float(zh), ny);
    for (int c = 0; c < w; ++c)
        colSpan[size_t(c)] = Span(float(c) / float(zw) + 0.5f / float(zw), nx);

    for (int r = 1; r <= h; ++r) {
        const float* up = &p[size_t(r - 1) * pw];
        const float* mid = &p[size_t(r) * pw];
        const float* down = &p[size_t(r + 1) * pw];
        const ZoneSpan& ys = rowSpan[size_t(r - 1)];
        for (int c = 1; c <= w; ++c) {
            const float gx = (up[c + 1] + 2 * mid[c + 1] + down[c + 1]) - (up[c - 1] + 2 * mid[c - 1] + down[c - 1]);
            const float gy = (down[c - 1] + 2 * down[c] + down[c + 1]) - (up[c - 1] + 2 * up[c] + up[c + 1]);
            if (gx == 0.0f && gy == 0.0f)
                continue;  // no magnitude to share
            const float g = std::sqrt(gx * gx + gy * gy);
            // g x the parallelogram weights: sin(angle to the other
            // direction) / sin 45, from the components instead of the angle.
            const int d0 = Octant(gx, gy);
            const int d1 = d0 + 1;
            const double scale = 1.0 / (kSin45 * double(g));
            const double w0 = (kSin[d1] * gx - kCos[d1] * gy) * scale;
            const double w1 = (kCos[d0] * gy - kSin[d0] * gx) * scale;
            const ZoneSpan& xs = colSpan[size_t(c - 1)];
            for (int y = ys.first; y <= ys.last; ++y) {
                const float wy = (y == ys.first ? ys.w0 : ys.w1) * g;
                for (int x = xs.first; x <= xs.last; ++x) {
                    const float wz = (x == xs.first ? xs.w0 : xs.w1) * wy;
                    float* bin = hist + (y * nx + x) * nd;
                    bin[d0] += static_cast<float>(wz * w0);
                    bin[d1 % nd] += static_cast<float>(wz * w1);
                }
            }
        }
    }
    return out.release();
}
