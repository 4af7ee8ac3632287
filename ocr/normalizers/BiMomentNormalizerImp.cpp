/*
 * Redraws a byte image on a 64 x 64 frame so that its ink's centroid comes at or near the middle.
 * NormalizeBox does the work for both classes, whose Normalize methods differ only in the flag
 * they pass. ComputeMomentSpreads measures the ink, the box is set from those spreads and perhaps
 * widened, FitQuadratic bends each axis, and inked pixels inside the box are shared out over the
 * target cells they cover. Each axis has to be fitted after any widening, because the fit depends
 * on the box's final start and length.
 */
#include "ocr/normalizers/BiMomentNormalizerImp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Centroid and one-sided spreads of one axis from its normalised profile.
void AxisSpreads(const std::vector<float>& profile, float* centre, float* above, float* below)
{
    float c = 0.0f;
    for (size_t i = 0; i < profile.size(); ++i)
        c += (float(i) + 0.5f) * profile[i];
    float high = 0.0f, highMass = 0.0f, low = 0.0f, lowMass = 0.0f;
    for (size_t i = 0; i < profile.size(); ++i) {
        const float d = (float(i) + 0.5f) - c;
        // The side is chosen by the pixel's near edge, not its centre: with c = 3.2, pixel 3
        // counts below although its centre 3.5 lies beyond c.
        if (float(i) >= c) {
            high += profile[i] * d * d;
            highMass += profile[i];
        } else {
            low += profile[i] * d * d;
            lowMass += profile[i];
        }
    }
    *centre = c;
    *above = highMass > 0.0f ? std::sqrt(high / highMass) : 0.0f;
    *below = lowMass > 0.0f ? std::sqrt(low / lowMass) : 0.0f;
}

// One side of the box in image pixels, both ends included, so start may be negative; a and b map
// the relative position 0..1 along it to 0..1 of the target.
struct Axis {
    int start, end, length;
    float a, b;
};

// f(u) = a u^2 + b u with f(0) = 0, f(1) = 1, f(u) = 0.5 at the relative
// centroid u, kept monotonic. A centroid at exactly 0 or 1 leaves no such
// quadratic: the axis maps linearly.
void FitQuadratic(float u, Axis& axis)
{
    const float den = u - u * u;
    if (den == 0.0f) {
        axis.a = 0.0f;
        axis.b = 1.0f;
        return;
    }
    // Solves a + b = 1 and a u^2 + b u = 0.5; u = 0.4 gives a = -0.417 and b = 1.417.
    float a = (u - 0.5f) / den;
    float b = (0.5f - u * u) / den;
    // The curve's turning point -b / 2a lies inside 0..1 here, so it would fold ink back over
    // itself. The nearest shape that only rises replaces it, and the centroid then misses the
    // middle: u = 0.8 would give a = 1.875, b = -0.875, and under u^2 lands at 0.64.
    if (a > 0.0f && b < 0.0f && b > -2.0f * a) {
        a = 1.0f;
        b = 0.0f;
    } else if (a < 0.0f && b > 0.0f && b < -2.0f * a) {
        a = -1.0f;
        b = 2.0f;
    }
    axis.a = a;
    axis.b = b;
}

// Makes the shorter side as long as the longer, about the same centre.
void Widen(Axis& shorter, int length)
{
    shorter.start = static_cast<int>((shorter.start + shorter.end + 1 - length) * 0.5);
    shorter.end = shorter.start + length - 1;
    shorter.length = length;
}

// A target coordinate truncated toward zero, held just outside 0..64 so a
// far-off value converts safely.
int Truncate(float v)
{
    return v < -1.0f ? -1 : v > float(kNormalizedSize) ? kNormalizedSize : int(v);
}

} // namespace

float EvaluateQuadratic(float a, float b, float c, float u)
{
    return a * u * u + b * u + c;
}

void ComputeMomentSpreads(const OcrRecord* image, float* xc, float* yc, float* right, float* left, float* lower,
                          float* upper)
{
    *xc = *yc = *right = *left = *lower = *upper = 0.0f;
    if (!image || image->type != kRecordBytes)
        return;
    std::vector<float> px(size_t(image->cols), 0.0f), py(size_t(image->rows), 0.0f);
    float total = 0.0f;
    const uint8_t* in = image->As<uint8_t>();
    for (int r = 0; r < image->rows; ++r) {
        for (int c = 0; c < image->cols; ++c) {
            const float v = in[size_t(r) * image->cols + c];
            px[size_t(c)] += v;
            py[size_t(r)] += v;
            total += v;
        }
    }
    if (total <= 0.0f)
        return;
    // AxisSpreads takes the weighted sum as the centroid without dividing by the mass, so each
    // profile must sum to 1.
    for (float& v : px)
        v /= total;
    for (float& v : py)
        v /= total;
    AxisSpreads(px, xc, right, left);
    // Rows count downwards, so the side of larger indices is the lower one.
    AxisSpreads(py, yc, lower, upper);
}

OcrRecord* CBiMomentNormalizerImp::Normalize(const OcrRecord* image) const
{
    return NormalizeBox(image, false);
}

OcrRecord* CB2MomentNormalizerImp::Normalize(const OcrRecord* image) const
{
    return NormalizeBox(image, true);
}

OcrRecord* CBiMomentNormalizerImp::NormalizeBox(const OcrRecord* image, bool squareOnlyWhenLong) const
{
    if (!image || image->type != kRecordBytes)
        return nullptr;
    RecordPtr out(CreateRecord(kRecordBytes, kNormalizedSize, kNormalizedSize));
    if (!out)
        return nullptr;
    float xc, yc, right, left, lower, upper;
    ComputeMomentSpreads(image, &xc, &yc, &right, &left, &lower, &upper);
    if (xc == 0.0f && yc == 0.0f)
        return out.release();  // no ink: a centroid lies at least half a pixel in

    // Both ends round to a whole pixel: xc = 20, left = 5 and right = 6.2 give 10..32, 23 pixels.
    // End never falls before start, even with both spreads 0, so the divisions by length below are
    // sound.
    Axis x{int(std::round(xc - 2.0f * left)), int(xc + 2.0f * right + 0.5f), 0, 0.0f, 1.0f};
    Axis y{int(std::round(yc - 2.0f * upper)), int(yc + 2.0f * lower + 0.5f), 0, 0.0f, 1.0f};
    x.length = x.end - x.start + 1;
    y.length = y.end - y.start + 1;
    // With the flag set, a 20 x 40 box keeps its shape and a 20 x 41 box becomes 41 x 41.
    const bool square = !squareOnlyWhenLong || y.length > 2 * x.length || x.length > 2 * y.length;
    if (square && y.length > x.length)
        Widen(x, y.length);
    else if (square && x.length > y.length)
        Widen(y, x.length);
    FitQuadratic((xc - float(x.start)) / float(x.length), x);
    FitQuadratic((yc - float(y.start)) / float(y.length), y);

    constexpr int n = kNormalizedSize;
    std::vector<float> target(size_t(n) * n, 0.0f);
    const uint8_t* in = image->As<uint8_t>();
    // The box may reach past the image; only rows inside are read, while r still counts from the
    // box's own start.
    for (int yy = std::max(y.start, 0); yy <= std::min(y.end, image->rows - 1); ++yy) {
        const int r = yy - y.start;
        // Both edges of the source row are mapped, and one row's y1 is the next row's y0, so the
        // target gets neither gaps nor overlaps.
        const float y0 = n * EvaluateQuadratic(y.a, y.b, 0.0f, float(r) / float(y.length));
        const float y1 = n * EvaluateQuadratic(y.a, y.b, 0.0f, float(r + 1) / float(y.length));
        for (int xx = std::max(x.start, 0); xx <= std::min(x.end, image->cols - 1); ++xx) {
            const uint8_t p = in[size_t(yy) * image->cols + xx];
            if (p == 0)
                continue;
            const int c = xx - x.start;
            const float x0 = n * EvaluateQuadratic(x.a, x.b, 0.0f, float(c) / float(x.length));
            const float x1 = n * EvaluateQuadratic(x.a, x.b, 0.0f, float(c + 1) / float(x.length));
            // A NaN would pass both comparisons in Truncate and reach its int conversion, which is
            // undefined.
            if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
                continue;
            // Target cells outside 0..63 are skipped: start and stop inside.
            for (int ty = std::max(Truncate(y0), 0); ty <= std::min(Truncate(y1), n - 1); ++ty) {
                // The part of cell ty that the row covers: an extent of 19.2..25.6 gives 0.8 in
                // cell 19, 1 in cells 20 to 24 and 0.6 in cell 25.
                const float hy = std::min(float(ty + 1), y1) - std::max(float(ty), y0);
                for (int tx = std::max(Truncate(x0), 0); tx <= std::min(Truncate(x1), n - 1); ++tx) {
                    const float wx = std::min(float(tx + 1), x1) - std::max(float(tx), x0);
                    target[size_t(ty) * n + tx] += hy * wx * p;
                }
            }
        }
    }
    uint8_t* bytes = out->As<uint8_t>();
    // The areas falling in one cell add up to at most 1, so only rounding can pass 255; fractions
    // are dropped.
    for (size_t i = 0; i < target.size(); ++i)
        bytes[i] = target[i] > 255.0f ? 255 : target[i] > 0.0f ? static_cast<uint8_t>(target[i]) : 0;
    return out.release();
}
