/*
 * Cuts out the ink's bounding box, squares it, scales it to 64 x 64 and evens its grey levels.
 * Normalize does the geometry and passes the finished bytes to NormalizeGreyLevels, which must
 * come last because interpolation changes the levels it averages.
 */
#include "ocr/normalizers/LinearNormalizerImp.h"

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace {

// Bytes of at least this value make the mean of the grey-level step.
constexpr int kGreyFloor = 5;
constexpr double kGreyTarget = 128.0;

void NormalizeGreyLevels(uint8_t* bytes, size_t n)
{
    long count = 0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] >= kGreyFloor) {
            ++count;
            sum += bytes[i];
        }
    }
    // Nothing reaches the floor, so there is no mean to divide by; the faint bytes left are
    // cleared.
    if (count == 0) {
        std::memset(bytes, 0, n);
        return;
    }
    const double mean = sum / double(count);
    for (size_t i = 0; i < n; ++i) {
        // Bytes under the floor are scaled too, though they don't count in the mean: 4, 100 and
        // 200 have mean 150 and become 3, 85 and 170.
        const double v = bytes[i] * kGreyTarget / mean;
        bytes[i] = v > 255.0 ? 255 : static_cast<uint8_t>(v);
    }
}

} // namespace

OcrRecord* CLinearNormalizerImp::Normalize(const OcrRecord* image) const
{
    if (!image || image->type != kRecordBytes)
        return nullptr;
    RecordPtr out(CreateRecord(kRecordBytes, kNormalizedSize, kNormalizedSize));
    if (!out)
        return nullptr;
    const uint8_t* in = image->As<uint8_t>();
    // The limits start inside out, so maxCol stays -1 exactly when no byte is inked.
    int minCol = image->cols, maxCol = -1, minRow = image->rows, maxRow = -1;
    for (int r = 0; r < image->rows; ++r) {
        for (int c = 0; c < image->cols; ++c) {
            if (in[size_t(r) * image->cols + c]) {
                minCol = std::min(minCol, c);
                maxCol = std::max(maxCol, c);
                minRow = std::min(minRow, r);
                maxRow = std::max(maxRow, r);
            }
        }
    }
    if (maxCol < 0)
        return out.release();  // no ink
    int w = maxCol - minCol + 1, h = maxRow - minRow + 1;
    if (h > w) {
        // Only the start moves, and it may go negative: columns 2..5 with h = 11 give -1.5, cut to
        // -1, so the square spans columns -1..9.
        minCol = static_cast<int>((minCol + maxCol + 1 - h) * 0.5);
        w = h;
    } else if (w > h) {
        minRow = static_cast<int>((minRow + maxRow + 1 - w) * 0.5);
        h = w;
    }
    const int side = w;
    cv::Mat square(side, side, CV_8UC1, cv::Scalar(0));
    for (int r = 0; r < side; ++r) {
        const int y = minRow + r;
        // Rows and columns outside the image keep the square's zero background.
        if (y < 0 || y >= image->rows)
            continue;
        for (int c = 0; c < side; ++c) {
            const int x = minCol + c;
            if (x >= 0 && x < image->cols)
                square.at<uint8_t>(r, c) = in[size_t(y) * image->cols + x];
        }
    }
    // This header wraps the record's own buffer. Its size and type already match the result, so
    // resize writes there instead of allocating anew, which would leave the record unfilled.
    cv::Mat scaled(kNormalizedSize, kNormalizedSize, CV_8UC1, out->data.get());
    cv::resize(square, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    NormalizeGreyLevels(out->As<uint8_t>(), out->Count());
    return out.release();
}
