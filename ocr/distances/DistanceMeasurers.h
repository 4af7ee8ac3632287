#pragma once
// The distance measures a template names ("Cos", "L2", "City"; factory
// CreateDistanceMeasurer) and the feature normalisation that goes with
// "Cos". The classifiers pass the template's vector first, the feature
// second, both type 5; sums run in element order (row-major).
#include <cstddef>
#include <vector>

#include "ocr/records/OcrRecord.h"

class CDistanceMeasurer {
public:
    virtual ~CDistanceMeasurer() = default;
    // 0 with the distance in *out; 1, *out untouched, when a or b is null or
    // they differ in rows or cols.
    virtual int Distance(const OcrRecord* a, const OcrRecord* b, double* out) const = 0;
    // The distances of count type-5 vectors to the type-5 feature, each equal
    // to the last bit to Distance(vector, feature), in out[0..count). The
    // vectors are packed by PackVectorBlocks. The classifiers' coarse search,
    // which keeps its means this way.
    virtual void DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                                   double* out) const = 0;
    // The same, but a measure whose sums only grow (L2, City) may stop a
    // block once every vector in it has reached bound: those vectors' out
    // values are then partial sums, still at least bound. A search that
    // keeps only distances under bound finds what it would with the exact
    // ones. The others ignore bound.
    virtual void DistancesToBlocksUnder(const double* blocks, size_t count, const OcrRecord& feature,
                                        double bound, double* out) const
    {
        (void)bound;
        DistancesToBlocks(blocks, count, feature, out);
    }
};

// 1 minus the sum of the products: 0 for equal unit vectors, 1 for
// orthogonal ones. Elements are read as doubles by their own types.
class CCosineDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Distance(const OcrRecord* a, const OcrRecord* b, double* out) const override;
    void DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                           double* out) const override;
};

// The squared Euclidean distance (no square root). Operands of one type are
// subtracted in that type's arithmetic (bytes and 32-bit integers in 64
// bits, floats as floats, doubles); of different types as doubles. 0 for a
// first operand of a type outside 1-5.
class CL2DistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Distance(const OcrRecord* a, const OcrRecord* b, double* out) const override;
    void DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                           double* out) const override;
    void DistancesToBlocksUnder(const double* blocks, size_t count, const OcrRecord& feature, double bound,
                                double* out) const override;
};

// The sum of the absolute differences, element reading as for L2.
class CCityDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Distance(const OcrRecord* a, const OcrRecord* b, double* out) const override;
    void DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                           double* out) const override;
    void DistancesToBlocksUnder(const double* blocks, size_t count, const OcrRecord& feature, double bound,
                                double* out) const override;
};

// Vectors of n doubles packed for DistancesToBlocks: in blocks of
// kVectorBlock vectors side by side, element e of vector j of a block at
// (block x n + e) x kVectorBlock + j, the last block filled with zeros. Each
// block is read front to back, and its vectors' sums run side by side.
inline constexpr size_t kVectorBlock = 16;
size_t PackedBlockSize(size_t count, size_t n);
// vector(j) gives the n elements of vector j.
template <class Vector>
std::vector<double> PackVectorBlocks(size_t count, size_t n, Vector vector)
{
    std::vector<double> packed(PackedBlockSize(count, n), 0.0);
    for (size_t j = 0; j < count; ++j) {
        const double* v = vector(j);
        const size_t block = j / kVectorBlock, lane = j % kVectorBlock;
        for (size_t e = 0; e < n; ++e)
            packed[(block * n + e) * kVectorBlock + lane] = v[e];
    }
    return packed;
}

// Scales a type-5 vector to unit length when its norm is above 1e-9 (else
// leaves it). False, vector untouched, for null or another type.
bool NormalizeFeatureVector(OcrRecord* vector);
