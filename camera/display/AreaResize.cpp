#include "camera/display/AreaResize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kOne = 256;  // the weights of one output pixel sum to this

// The source pixels one output pixel covers along an axis, with their share.
struct Taps {
    std::vector<int> first;             // first source index, per output index
    std::vector<std::uint16_t> weight;  // maxCount weights per output index
    int maxCount = 0;
};

Taps AreaTaps(int source, int target)
{
    Taps taps;
    const double scale = static_cast<double>(source) / target;
    // Every output pixel gets the same number of taps (zero weights pad the
    // short ones), so the inner loops have a fixed length.
    taps.maxCount = std::min(source, static_cast<int>(std::ceil(scale)) + 1);
    taps.first.resize(static_cast<size_t>(target));
    taps.weight.assign(static_cast<size_t>(target) * static_cast<size_t>(taps.maxCount), 0);
    for (int i = 0; i < target; ++i) {
        const double begin = i * scale, end = std::min<double>((i + 1) * scale, source);
        const int last = std::min(source - 1, static_cast<int>(std::ceil(end)) - 1);
        const int first = std::min(static_cast<int>(std::floor(begin)), source - taps.maxCount);
        std::uint16_t* w = &taps.weight[static_cast<size_t>(i) * static_cast<size_t>(taps.maxCount)];
        int sum = 0, largest = 0;
        for (int j = std::max(first, static_cast<int>(std::floor(begin))); j <= last; ++j) {
            const double share = (std::min<double>(j + 1, end) - std::max<double>(j, begin)) / scale;
            const int k = j - first;
            w[k] = static_cast<std::uint16_t>(std::lround(share * kOne));
            sum += w[k];
            if (w[k] > w[largest])
                largest = k;
        }
        w[largest] = static_cast<std::uint16_t>(w[largest] + (kOne - sum));  // exactly one in all
        taps.first[static_cast<size_t>(i)] = first;
    }
    return taps;
}

// One output row along the row: out[x] = sum of weights times the reduced
// column values the pixel covers. Channels and tap count fixed at compile
// time for the common cases.
template <int Channels, int Count>
void ReduceRow(const Taps& cols, const std::uint16_t* column, std::uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint16_t* w = &cols.weight[static_cast<size_t>(x) * Count];
        const std::uint16_t* in = column + cols.first[static_cast<size_t>(x)] * Channels;
        for (int c = 0; c < Channels; ++c) {
            std::uint32_t sum = kOne * kOne / 2;
            for (int k = 0; k < Count; ++k)
                sum += static_cast<std::uint32_t>(w[k]) * in[k * Channels + c];
            out[x * Channels + c] = static_cast<std::uint8_t>(sum >> 16);
        }
    }
}

void ReduceRowAny(const Taps& cols, int channels, const std::uint16_t* column, std::uint8_t* out, int width)
{
    const int count = cols.maxCount;
    for (int x = 0; x < width; ++x) {
        const std::uint16_t* w = &cols.weight[static_cast<size_t>(x) * static_cast<size_t>(count)];
        const std::uint16_t* in = column + cols.first[static_cast<size_t>(x)] * channels;
        for (int c = 0; c < channels; ++c) {
            std::uint32_t sum = kOne * kOne / 2;
            for (int k = 0; k < count; ++k)
                sum += static_cast<std::uint32_t>(w[k]) * in[k * channels + c];
            out[x * channels + c] = static_cast<std::uint8_t>(sum >> 16);
        }
    }
}

} // namespace

void ResizeArea(const cv::Mat& src, cv::Mat& dst, cv::Size size)
{
    const int channels = src.channels();
    const bool reduces = size.width >= 1 && size.height >= 1 && size.width <= src.cols && size.height <= src.rows;
    const bool whole = reduces && src.cols % size.width == 0 && src.rows % size.height == 0;
    if (src.depth() != CV_8U || channels > 4 || !reduces || whole) {
        // OpenCV is quick for whole-number scales and right for the rest.
        cv::resize(src, dst, size, 0, 0, cv::INTER_AREA);
        return;
    }
    const Taps rows = AreaTaps(src.rows, size.height);
    const Taps cols = AreaTaps(src.cols, size.width);
    const int rowLength = src.cols * channels;
    dst.create(size, src.type());

    // Down the columns first over whole rows (contiguous, so the compiler
    // vectorises it), then along the rows of the reduced height only.
    std::vector<std::uint16_t> column(static_cast<size_t>(rowLength));
    for (int y = 0; y < size.height; ++y) {
        std::fill(column.begin(), column.end(), 0);
        const std::uint16_t* w = &rows.weight[static_cast<size_t>(y) * static_cast<size_t>(rows.maxCount)];
        for (int k = 0; k < rows.maxCount; ++k) {
            const std::uint16_t weight = w[k];
            if (weight == 0)
                continue;  // padding
            const std::uint8_t* in = src.ptr<std::uint8_t>(rows.first[static_cast<size_t>(y)] + k);
            std::uint16_t* acc = column.data();
            for (int x = 0; x < rowLength; ++x)
                acc[x] = static_cast<std::uint16_t>(acc[x] + weight * in[x]);
        }
        std::uint8_t* out = dst.ptr<std::uint8_t>(y);
        if (channels == 3 && cols.maxCount == 2)
            ReduceRow<3, 2>(cols, column.data(), out, size.width);
        else if (channels == 3 && cols.maxCount == 3)
            ReduceRow<3, 3>(cols, column.data(), out, size.width);
        else
            ReduceRowAny(cols, channels, column.data(), out, size.width);
    }
}
