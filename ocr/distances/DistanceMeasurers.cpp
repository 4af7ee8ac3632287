#include "ocr/distances/DistanceMeasurers.h"

#include <cmath>

namespace {

bool Comparable(const OcrRecord* a, const OcrRecord* b)
{
    return a && b && a->rows == b->rows && a->cols == b->cols;
}

// The sum over the elements, in order, of term(a_i - b_i), the difference
// taken in the operands' own arithmetic.
template <class Term>
double SumOfDifferences(const OcrRecord& a, const OcrRecord& b, Term term)
{
    const size_t n = a.Count();
    double out = 0.0;
    if (RecordElementSize(a.type) == 0)
        return out;
    if (a.type != b.type && !(a.type == kRecordInt32 && b.type == kRecordInt32B) &&
        !(a.type == kRecordInt32B && b.type == kRecordInt32)) {
        for (size_t i = 0; i < n; ++i)
            out += term(a.At(i) - b.At(i));
        return out;
    }
    switch (a.type) {
    case kRecordBytes:
        for (size_t i = 0; i < n; ++i)
            out += term(double(int64_t{a.As<uint8_t>()[i]} - b.As<uint8_t>()[i]));
        break;
    case kRecordInt32:
    case kRecordInt32B:
        for (size_t i = 0; i < n; ++i)
            out += term(double(int64_t{a.As<int32_t>()[i]} - b.As<int32_t>()[i]));
        break;
    case kRecordFloat:
        for (size_t i = 0; i < n; ++i)
            out += term(double(a.As<float>()[i] - b.As<float>()[i]));
        break;
    default:
        for (size_t i = 0; i < n; ++i)
            out += term(a.As<double>()[i] - b.As<double>()[i]);
        break;
    }
    return out;
}

// Runs step(acc, column value, feature value) down every column from start,
// eight columns side by side: each column's own sum keeps the element order
// of Distance, while the eight independent chains keep the core busy.
template <class Step>
void ColumnSums(const double* columns, size_t count, const OcrRecord& feature, double start, Step step, double* out)
{
    const double* f = feature.As<double>();
    const size_t n = feature.Count();
    constexpr size_t kSide = 8;
    size_t j = 0;
    for (; j + kSide <= count; j += kSide) {
        double acc[kSide];
        for (double& a : acc)
            a = start;
        for (size_t e = 0; e < n; ++e) {
            const double* row = columns + e * count + j;
            const double fe = f[e];
            for (size_t k = 0; k < kSide; ++k)
                acc[k] = step(acc[k], row[k], fe);
        }
        for (size_t k = 0; k < kSide; ++k)
            out[j + k] = acc[k];
    }
    for (; j < count; ++j) {
        double acc = start;
        for (size_t e = 0; e < n; ++e)
            acc = step(acc, columns[e * count + j], f[e]);
        out[j] = acc;
    }
}

double Square(double d)
{
    return d * d;
}

} // namespace

int CCosineDistanceMeasurerImp::Distance(const OcrRecord* a, const OcrRecord* b, double* out) const
{
    if (!Comparable(a, b) || !out)
        return 1;
    const size_t n = a->Count();
    double sum = 1.0;
    if (a->type == kRecordDouble && b->type == kRecordDouble) {
        for (size_t i = 0; i < n; ++i)
            sum -= a->As<double>()[i] * b->As<double>()[i];
    } else {
        for (size_t i = 0; i < n; ++i)
            sum -= a->At(i) * b->At(i);
    }
    *out = sum;
    return 0;
}

void CCosineDistanceMeasurerImp::DistancesToColumns(const double* columns, size_t count, const OcrRecord& feature,
                                                    double* out) const
{
    ColumnSums(columns, count, feature, 1.0, [](double acc, double a, double f) { return acc - a * f; }, out);
}

int CL2DistanceMeasurerImp::Distance(const OcrRecord* a, const OcrRecord* b, double* out) const
{
    if (!Comparable(a, b) || !out)
        return 1;
    *out = SumOfDifferences(*a, *b, Square);
    return 0;
}

void CL2DistanceMeasurerImp::DistancesToColumns(const double* columns, size_t count, const OcrRecord& feature,
                                                double* out) const
{
    ColumnSums(columns, count, feature, 0.0, [](double acc, double a, double f) { return acc + Square(a - f); }, out);
}

int CCityDistanceMeasurerImp::Distance(const OcrRecord* a, const OcrRecord* b, double* out) const
{
    if (!Comparable(a, b) || !out)
        return 1;
    *out = SumOfDifferences(*a, *b, [](double d) { return std::fabs(d); });
    return 0;
}

void CCityDistanceMeasurerImp::DistancesToColumns(const double* columns, size_t count, const OcrRecord& feature,
                                                  double* out) const
{
    ColumnSums(columns, count, feature, 0.0, [](double acc, double a, double f) { return acc + std::fabs(a - f); },
               out);
}

bool NormalizeFeatureVector(OcrRecord* vector)
{
    if (!vector || vector->type != kRecordDouble)
        return false;
    double* v = vector->As<double>();
    const size_t n = vector->Count();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += v[i] * v[i];
    const double norm = std::sqrt(sum);
    if (norm > 1e-9) {
        for (size_t i = 0; i < n; ++i)
            v[i] /= norm;
    }
    return true;
}
