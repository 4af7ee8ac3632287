/*
 * Creates, copies, converts and multiplies typed matrices whose elements lie row by row in a
 * shared byte block. The type number decides how those bytes are read, and RecordElementSize turns
 * it into a width wherever a block is sized or copied. Creation passes through NewRecord, which
 * refuses negative sizes before a count is taken from them. Functions that replace or free a
 * record take the address of the owner's pointer, so the owner is not left holding the old one.
 */
#include "ocr/records/OcrRecord.h"
#include "ocr/TargetClones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

// The index is not checked against Count(). Each int32 and float value fits a double exactly, so
// nothing is rounded here.
double OcrRecord::At(size_t i) const
{
    switch (type) {
    case kRecordBytes: return As<uint8_t>()[i];
    case kRecordInt32:
    case kRecordInt32B: return As<int32_t>()[i];
    case kRecordFloat: return As<float>()[i];
    case kRecordDouble: return As<double>()[i];
    default: return 0.0;
    }
}

size_t RecordElementSize(int type)
{
    switch (type) {
    case kRecordBytes: return 1;
    case kRecordInt32:
    case kRecordInt32B:
    case kRecordFloat: return 4;
    case kRecordDouble: return 8;
    default: return 0;
    }
}

namespace {

// Sizes are checked first because Count() casts them to size_t, where -1 would become a huge
// number. The unique_ptr frees the record if a caller gives up before release().
std::unique_ptr<OcrRecord> NewRecord(int type, int rows, int cols)
{
    if (rows < 0 || cols < 0)
        return nullptr;
    std::unique_ptr<OcrRecord> record(new (std::nothrow) OcrRecord);
    if (!record)
        return nullptr;
    record->type = type;
    record->rows = rows;
    record->cols = cols;
    return record;
}

} // namespace

OcrRecord* CreateRecord(int type, int rows, int cols)
{
    std::unique_ptr<OcrRecord> record = NewRecord(type, rows, cols);
    if (!record)
        return nullptr;
    if (const size_t size = RecordElementSize(type)) {
        // Two int32 sizes near their maximum multiply to about 2^62, and eight bytes for each
        // element would then wrap a 64-bit size_t to a small allocation.
        if (record->Count() > SIZE_MAX / size)
            return nullptr;
        // The trailing () zeroes the elements, which MultiplyRecords relies on for an empty sum. A
        // count of 0 still gives a non-null pointer.
        record->data.reset(new (std::nothrow) unsigned char[record->Count() * size]());
        if (!record->data)
            return nullptr;
    }
    return record.release();
}

// The length and alignment of the memory are not checked here: the caller must supply rows x cols
// elements, aligned for the type.
OcrRecord* CreateRecordOver(int type, int rows, int cols, std::shared_ptr<unsigned char[]> elements)
{
    std::unique_ptr<OcrRecord> record = NewRecord(type, rows, cols);
    if (record && RecordElementSize(type) != 0)
        record->data = std::move(elements);
    return record.release();
}

void FreeRecord(OcrRecord** record)
{
    if (!record)
        return;
    delete *record;
    *record = nullptr;
}

OcrRecord* CloneRecord(const OcrRecord* record)
{
    if (!record)
        return nullptr;
    // The copy gets a block of its own, so writing to it does not reach records that share the
    // source's block.
    OcrRecord* copy = CreateRecord(record->type, record->rows, record->cols);
    if (copy && copy->data)
        std::memcpy(copy->data.get(), record->data.get(), record->Count() * RecordElementSize(record->type));
    return copy;
}

namespace {

bool BlockInside(const OcrRecord& record, int x, int y, int width, int height)
{
    // The sums are taken in 64 bits: x = 2147483647 with width 1 would overflow an int before the
    // comparison.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && int64_t{x} + width <= record.cols &&
           int64_t{y} + height <= record.rows;
}

// Four doubles side by side: one AVX2 register, or two SSE2 registers in
// the default build; plain IEEE arithmetic in every lane (neither clone
// enables fused multiply-add), so both clones give the same bits.
using Lanes = double __attribute__((vector_size(32)));
constexpr size_t kLanes = 4;

// out = m x v for a rows x n matrix m and a column v (the feature transform,
// the eigenvector projections). Debian's OpenCV hands double products to the
// system BLAS, whose reference build takes longer over these than the rest
// of a recognition. Each row's dot product runs in 16 partial sums (element
// k in sum k mod 16), added pairwise, then the last n mod 16 elements in
// order.
LUMICOR_AVX2_CLONES void MatrixTimesColumn(const double* m, const double* v, size_t rows,
                                                                 size_t n, double* out)
{
    // With n = 35 the blocked loop runs twice, for elements 0 to 31, and the plain loop below adds
    // elements 32 to 34.
    constexpr size_t kStep = 4 * kLanes;
    for (size_t r = 0; r < rows; ++r) {
        const double* row = m + r * n;
        Lanes acc[4] = {};
        size_t k = 0;
        for (; k + kStep <= n; k += kStep)
            for (size_t q = 0; q < 4; ++q) {
                Lanes a, b;
                // Copied rather than read through a Lanes pointer, since a row need not start on a
                // 32-byte boundary.
                std::memcpy(&a, row + k + q * kLanes, sizeof a);
                std::memcpy(&b, v + k + q * kLanes, sizeof b);
                acc[q] += a * b;
            }
        // The order of these additions is part of the result: floating-point sums are not
        // associative, so regrouping them can change the last bits.
        const Lanes sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
        double s = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        for (; k < n; ++k)
            s += row[k] * v[k];
        out[r] = s;
    }
}

} // namespace

bool CopyRecordRegion(const OcrRecord* src, int srcX, int srcY, int width, int height, OcrRecord* dst, int dstX,
                      int dstY)
{
    if (!src || !dst || src->type != kRecordBytes || dst->type != kRecordBytes)
        return false;
    if (!BlockInside(*src, srcX, srcY, width, height) || !BlockInside(*dst, dstX, dstY, width, height))
        return false;
    // The clear comes before the copy, so dst must not share src's block. With 64 columns, dstX 3
    // and dstY 2, the first row then lands at byte 2 * 64 + 3 = 131.
    std::memset(dst->data.get(), 0, dst->Count());
    for (int r = 0; r < height; ++r)
        std::memcpy(dst->data.get() + size_t(dstY + r) * dst->cols + dstX,
                    src->data.get() + size_t(srcY + r) * src->cols + srcX, size_t(width));
    return true;
}

void ConvertRecordToDouble(OcrRecord** record)
{
    if (!record || !*record || (*record)->type == kRecordDouble)
        return;
    const OcrRecord& old = **record;
    OcrRecord* converted = CreateRecord(kRecordDouble, old.rows, old.cols);
    if (!converted)
        return;
    double* out = converted->As<double>();
    const size_t n = old.Count();
    for (size_t i = 0; i < n; ++i)
        out[i] = old.At(i);
    // The old record goes only once the new one is filled; the reference old is dangling from here
    // on.
    FreeRecord(record);
    *record = converted;
}

bool ReshapeRecord(OcrRecord** record, int rows)
{
    if (!record || !*record || rows <= 0)
        return false;
    OcrRecord& r = **record;
    // A 2 x 6 record asked for 3 rows has 12 elements and becomes 3 x 4; element 5 moves from row
    // 0, column 5 to row 1, column 1 without its bytes moving.
    const int64_t count = int64_t{r.rows} * r.cols;
    if (count % rows != 0)
        return false;
    r.cols = static_cast<int32_t>(count / rows);
    r.rows = rows;
    return true;
}

OcrRecord* MultiplyRecords(const OcrRecord* a, const OcrRecord* b)
{
    if (!a || !b || a->type != kRecordDouble || b->type != kRecordDouble || a->cols != b->rows)
        return nullptr;
    OcrRecord* product = CreateRecord(kRecordDouble, a->rows, b->cols);
    if (!product || product->Count() == 0 || a->cols == 0)
        return product;  // an empty sum is zero
    if (b->cols == 1) {
        MatrixTimesColumn(a->As<double>(), b->As<double>(), size_t(a->rows), size_t(a->cols),
                          product->As<double>());
        return product;
    }
    // These headers wrap the records' memory without copying it. The const_cast only satisfies the
    // constructor, as gemm just reads its inputs; mc already has the product's size and type, so
    // gemm writes straight into the record.
    const cv::Mat ma(a->rows, a->cols, CV_64FC1, const_cast<unsigned char*>(a->data.get()));
    const cv::Mat mb(b->rows, b->cols, CV_64FC1, const_cast<unsigned char*>(b->data.get()));
    cv::Mat mc(product->rows, product->cols, CV_64FC1, product->data.get());
    cv::gemm(ma, mb, 1.0, cv::noArray(), 0.0, mc);
    return product;
}
