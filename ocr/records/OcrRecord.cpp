#include "ocr/records/OcrRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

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

OcrRecord* CreateRecord(int type, int rows, int cols)
{
    if (rows < 0 || cols < 0)
        return nullptr;
    std::unique_ptr<OcrRecord> record(new (std::nothrow) OcrRecord);
    if (!record)
        return nullptr;
    record->type = type;
    record->rows = rows;
    record->cols = cols;
    if (const size_t size = RecordElementSize(type)) {
        if (record->Count() > SIZE_MAX / size)
            return nullptr;
        record->data.reset(new (std::nothrow) unsigned char[record->Count() * size]());
        if (!record->data)
            return nullptr;
    }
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
    OcrRecord* copy = CreateRecord(record->type, record->rows, record->cols);
    if (copy && copy->data)
        std::memcpy(copy->data.get(), record->data.get(), record->Count() * RecordElementSize(record->type));
    return copy;
}

namespace {

bool BlockInside(const OcrRecord& record, int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && int64_t{x} + width <= record.cols &&
           int64_t{y} + height <= record.rows;
}

} // namespace

bool CopyRecordRegion(const OcrRecord* src, int srcX, int srcY, int width, int height, OcrRecord* dst, int dstX,
                      int dstY)
{
    if (!src || !dst || src->type != kRecordBytes || dst->type != kRecordBytes)
        return false;
    if (!BlockInside(*src, srcX, srcY, width, height) || !BlockInside(*dst, dstX, dstY, width, height))
        return false;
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
    FreeRecord(record);
    *record = converted;
}

bool ReshapeRecord(OcrRecord** record, int rows)
{
    if (!record || !*record || rows <= 0)
        return false;
    OcrRecord& r = **record;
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
        // A matrix times a column (the feature transform, the eigenvector
        // projections): Debian's OpenCV hands double products to the system
        // BLAS, whose reference build takes longer over these than the rest
        // of a recognition. Each element is the dot product in element order;
        // eight rows run side by side.
        constexpr size_t kSide = 8;
        const double* m = a->As<double>();
        const double* v = b->As<double>();
        double* out = product->As<double>();
        const size_t rows = size_t(a->rows), n = size_t(a->cols);
        for (size_t i = 0; i < rows; i += kSide) {
            const size_t side = std::min(kSide, rows - i);
            double s[kSide] = {};
            for (size_t k = 0; k < n; ++k)
                for (size_t r = 0; r < side; ++r)
                    s[r] += m[(i + r) * n + k] * v[k];
            for (size_t r = 0; r < side; ++r)
                out[i + r] = s[r];
        }
        return product;
    }
    const cv::Mat ma(a->rows, a->cols, CV_64FC1, const_cast<unsigned char*>(a->data.get()));
    const cv::Mat mb(b->rows, b->cols, CV_64FC1, const_cast<unsigned char*>(b->data.get()));
    cv::Mat mc(product->rows, product->cols, CV_64FC1, product->data.get());
    cv::gemm(ma, mb, 1.0, cv::noArray(), 0.0, mc);
    return product;
}
