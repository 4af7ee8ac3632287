/*
 * Smooths an 8-bit one-channel image with a median down the columns, then a median along the rows
 * of that result. Both passes gather the window's pixels into a small array and pass it to the
 * same exchange network, on many positions at once where SIMD is available and singly for what is
 * left of the row. An output row depends only on its own window of input rows, so one column
 * buffer and one padded buffer serve the whole image.
 */
#include "imaging/detection/SeparableMedian.h"

#include <algorithm>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>

namespace {

// Sixteen (or, without SIMD, one) pixels at a time.
#if CV_SIMD128
using Lanes = cv::v_uint8x16;
constexpr int kLanes = 16;
inline Lanes Load(const uchar* p) { return cv::v_load(p); }
inline void Store(uchar* p, const Lanes& v) { cv::v_store(p, v); }
inline Lanes Min(const Lanes& a, const Lanes& b) { return cv::v_min(a, b); }
inline Lanes Max(const Lanes& a, const Lanes& b) { return cv::v_max(a, b); }
#else
using Lanes = uchar;
constexpr int kLanes = 1;
inline Lanes Load(const uchar* p) { return *p; }
inline void Store(uchar* p, const Lanes& v) { *p = v; }
inline Lanes Min(const Lanes& a, const Lanes& b) { return std::min(a, b); }
inline Lanes Max(const Lanes& a, const Lanes& b) { return std::max(a, b); }
#endif

template <class T>
inline void Order(T& a, T& b)
{
    const T low = Min(a, b);
    b = Max(a, b);
    a = low;
}
// Leftover pixels are plain bytes even in a SIMD build, where Min and Max take vectors, so they
// need this overload. Without SIMD it is chosen over the template.
inline void Order(uchar& a, uchar& b)
{
    const uchar low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The median of v[0..n) (n odd), which the network leaves in v[n / 2].
template <class T>
T MedianOf(T* v, int n)
{
    if (n == 9) {
        // The 19-exchange median-of-nine network.
        Order(v[1], v[2]); Order(v[4], v[5]); Order(v[7], v[8]);
        Order(v[0], v[1]); Order(v[3], v[4]); Order(v[6], v[7]);
        Order(v[1], v[2]); Order(v[4], v[5]); Order(v[7], v[8]);
        Order(v[0], v[3]); Order(v[5], v[8]); Order(v[4], v[7]);
        Order(v[3], v[6]); Order(v[1], v[4]); Order(v[2], v[5]);
        // Argument order matters here: Order puts the smaller value in its first argument, so
        // Order(v[6], v[4]) leaves the larger in v[4]. The last three exchanges take the median of
        // v[2], v[4] and v[6].
        Order(v[4], v[7]); Order(v[4], v[2]); Order(v[6], v[4]);
        Order(v[4], v[2]);
        return v[4];
    }
    if (n == 3) {
        Order(v[0], v[1]); Order(v[1], v[2]); Order(v[0], v[1]);
        return v[1];
    }
    // Odd-even transposition sort: n rounds of neighbour exchanges.
    for (int round = 0; round < n; ++round)
        for (int i = round & 1; i + 1 < n; i += 2)
            Order(v[i], v[i + 1]);
    return v[n / 2];
}

// One output row: the median over `n` input rows (vertical pass).
void ColumnMedian(const uchar* const* rows, int n, int width, uchar* out)
{
    // Holds at most 31 values, which SeparableMedian's aperture check ensures.
    Lanes v[32];
    uchar s[32];
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        for (int i = 0; i < n; ++i)
            v[i] = Load(rows[i] + x);
        Store(out + x, MedianOf(v, n));
    }
    // With 16 lanes and a width of 20, x stops at 16 and the last four pixels are done singly.
    for (; x < width; ++x) {
        for (int i = 0; i < n; ++i)
            s[i] = rows[i][x];
        out[x] = MedianOf(s, n);
    }
}

// One row: the median over `n` neighbours along it (horizontal pass); `padded`
// holds the row with n / 2 repeated pixels before and after it.
void RowMedian(const uchar* padded, int n, int width, uchar* out)
{
    Lanes v[32];
    uchar s[32];
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        // The furthest load ends at padded[width + n - 2], the last repeated pixel.
        for (int i = 0; i < n; ++i)
            v[i] = Load(padded + x + i);
        Store(out + x, MedianOf(v, n));
    }
    for (; x < width; ++x) {
        for (int i = 0; i < n; ++i)
            s[i] = padded[x + i];
        out[x] = MedianOf(s, n);
    }
}

} // namespace

bool SeparableMedian(const cv::Mat& grey, cv::Mat& result, int aperture)
{
    if (grey.empty() || grey.type() != CV_8UC1 || grey.dims != 2 || aperture < 1 || aperture % 2 == 0 ||
        aperture > 31)
        return false;
    const int rows = grey.rows, cols = grey.cols, r = aperture / 2;
    cv::Mat out(rows, cols, CV_8UC1);
    std::vector<uchar> padded(static_cast<size_t>(cols + 2 * r));
    std::vector<uchar> column(static_cast<size_t>(cols));
    std::vector<const uchar*> window(static_cast<size_t>(aperture));
    for (int y = 0; y < rows; ++y) {
        // Rows beyond the frame repeat the edge row: at y = 0 with aperture 5 the window is rows
        // 0, 0, 0, 1, 2.
        for (int i = 0; i < aperture; ++i)
            window[static_cast<size_t>(i)] = grey.ptr<uchar>(std::clamp(y - r + i, 0, rows - 1));
        ColumnMedian(window.data(), aperture, cols, column.data());
        std::fill(padded.begin(), padded.begin() + r, column.front());
        std::copy(column.begin(), column.end(), padded.begin() + r);
        std::fill(padded.begin() + r + cols, padded.end(), column.back());
        RowMedian(padded.data(), aperture, cols, out.ptr<uchar>(y));
    }
    // Assigned after the last row has been read, so result may be the same matrix object as grey.
    result = out;
    return true;
}
