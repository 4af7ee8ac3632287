/*
 * Computes the cosine, squared Euclidean and city-block distances along two paths whose results
 * must agree bit for bit. Distance walks one pair of records of possibly different types, while
 * the block methods pass through thin cloned functions into BlockSums, which steps sixteen packed
 * double vectors at once. A change to the order or form of the arithmetic on one path therefore
 * needs the same change on the other. Only Distance checks its operands: the block path relies on
 * a type-5 feature with as many elements as each packed vector.
 */
#include "ocr/distances/DistanceMeasurers.h"
#include "ocr/TargetClones.h"

#include <cmath>
#include <cstring>
#include <limits>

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
    // A type without an element size has no elements to read, so the sum stays 0 and Distance
    // still reports success.
    if (RecordElementSize(a.type) == 0)
        return out;
    // The two 32-bit integer types count as one here and share a case in the switch below; any
    // other mixed pair goes element by element through At.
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
        // The subtraction runs in 64 bits because it can leave the 32-bit range: 2000000000 -
        // (-2000000000) is 4000000000.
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

enum class Measure { kCosine, kL2, kCity };

// Four doubles side by side: one AVX2 register, or two SSE2 registers in
// the default build. Every lane is plain IEEE double arithmetic (no fused
// multiply-add: neither clone below enables it), so a lane's sum equals the
// scalar one to the last bit.
using Lanes = double __attribute__((vector_size(32)));
using LaneBits = long long __attribute__((vector_size(32)));
constexpr size_t kLanes = 4;
static_assert(kVectorBlock % kLanes == 0);

// Elements summed before a block's sums are first held against a bound,
// and between two looks (a look costs about an element's step).
constexpr size_t kFirstLook = 16;
// With 16 and 8 the looks fall before elements 16, 24, 32 and so on, so vectors of 16 elements or
// fewer are summed in full.
constexpr size_t kLookEvery = 8;

// Runs the measure's step over the packed vectors' elements: each vector's
// sum keeps the element order of Distance, while a block's sums run side by
// side. Bounded, a block whose sums have all reached bound is left there
// (sums that only grow end no lower).
template <Measure M, bool kBounded>
[[gnu::always_inline]] inline void BlockSums(const double* blocks, size_t count, const OcrRecord& feature,
                                             double bound, double* out)
{
    constexpr size_t kGroups = kVectorBlock / kLanes;
    constexpr double kStart = M == Measure::kCosine ? 1.0 : 0.0;
    // A cosine sum can fall again after passing a bound, so it must not be left early.
    static_assert(!kBounded || M != Measure::kCosine);
    // All bits but the sign: masking a double with this gives its absolute value, so -2.5 becomes
    // 2.5.
    const LaneBits magnitude = {0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL,
                                0x7FFFFFFFFFFFFFFFLL};
    const Lanes limit = {bound, bound, bound, bound};
    const double* f = feature.As<double>();
    const size_t n = feature.Count();
    for (size_t j = 0; j < count; j += kVectorBlock) {
        // A block takes n x 16 doubles, so with n = 3 the block of vectors 16 to 31 starts at
        // double 48.
        const double* block = blocks + (j / kVectorBlock) * n * kVectorBlock;
        Lanes acc[kGroups];
        for (Lanes& a : acc)
            a = Lanes{kStart, kStart, kStart, kStart};
        for (size_t e = 0; e < n; ++e) {
            if constexpr (kBounded) {
                if (e >= kFirstLook && (e - kFirstLook) % kLookEvery == 0) {
                    // The groups are combined lane by lane and the four remaining lanes tested, so
                    // one vector below bound keeps the whole block going. The zero vectors filling
                    // the last block count too and can only delay the exit. A NaN sum compares
                    // false and prevents it.
                    LaneBits reached = acc[0] >= limit;
                    for (size_t q = 1; q < kGroups; ++q)
                        reached &= acc[q] >= limit;
                    if (reached[0] && reached[1] && reached[2] && reached[3])
                        break;
                }
            }
            const Lanes fe = {f[e], f[e], f[e], f[e]};
            for (size_t q = 0; q < kGroups; ++q) {
                Lanes v;
                // Copied rather than dereferenced because the packed doubles need not have the
                // 32-byte alignment of Lanes.
                std::memcpy(&v, block + e * kVectorBlock + kLanes * q, sizeof v);
                if constexpr (M == Measure::kCosine) {
                    // Each product comes off the running value, as in the scalar loop; adding up
                    // the products first would round differently.
                    acc[q] -= v * fe;
                } else if constexpr (M == Measure::kL2) {
                    const Lanes d = v - fe;
                    acc[q] += d * d;
                } else {
                    // The casts reinterpret the bits and convert no number.
                    acc[q] += (Lanes)((LaneBits)(v - fe) & magnitude);
                }
            }
        }
        double sums[kVectorBlock];
        std::memcpy(sums, acc, sizeof sums);
        // The last block may be partly filler: with count = 20 its 16 sums yield only out[16] to
        // out[19].
        for (size_t k = 0; k < kVectorBlock && j + k < count; ++k)
            out[j + k] = sums[k];
    }
}

// BlockSums held against the bound, unbounded when it is infinite (no look
// could leave a block).
template <Measure M>
[[gnu::always_inline]] inline void BlockSumsUnder(const double* blocks, size_t count, const OcrRecord& feature,
                                                  double bound, double* out)
{
    if (bound < std::numeric_limits<double>::infinity())
        BlockSums<M, true>(blocks, count, feature, bound, out);
    else
        BlockSums<M, false>(blocks, count, feature, bound, out);
}

// The template is forced inline so that its loop is compiled within each clone, for that clone's
// instruction set.
LUMICOR_AVX2_CLONES void CosineBlockSums(const double* blocks, size_t count,
                                                               const OcrRecord& feature, double* out)
{
    BlockSums<Measure::kCosine, false>(blocks, count, feature, 0.0, out);
}

LUMICOR_AVX2_CLONES void L2BlockSums(const double* blocks, size_t count,
                                                           const OcrRecord& feature, double* out)
{
    BlockSums<Measure::kL2, false>(blocks, count, feature, 0.0, out);
}

LUMICOR_AVX2_CLONES void L2BlockSumsUnder(const double* blocks, size_t count, const OcrRecord& feature,
                                          double bound, double* out)
{
    BlockSumsUnder<Measure::kL2>(blocks, count, feature, bound, out);
}

LUMICOR_AVX2_CLONES void CityBlockSums(const double* blocks, size_t count,
                                                             const OcrRecord& feature, double* out)
{
    BlockSums<Measure::kCity, false>(blocks, count, feature, 0.0, out);
}

LUMICOR_AVX2_CLONES void CityBlockSumsUnder(const double* blocks, size_t count, const OcrRecord& feature,
                                            double bound, double* out)
{
    BlockSumsUnder<Measure::kCity>(blocks, count, feature, bound, out);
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
    // The range 0 to 2 holds only for unit vectors, rounding aside; unscaled ones such as (2, 0)
    // and (1, 0) give -1.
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

void CCosineDistanceMeasurerImp::DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                                                   double* out) const
{
    CosineBlockSums(blocks, count, feature, out);
}

int CL2DistanceMeasurerImp::Distance(const OcrRecord* a, const OcrRecord* b, double* out) const
{
    if (!Comparable(a, b) || !out)
        return 1;
    *out = SumOfDifferences(*a, *b, Square);
    return 0;
}

void CL2DistanceMeasurerImp::DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                                               double* out) const
{
    L2BlockSums(blocks, count, feature, out);
}

void CL2DistanceMeasurerImp::DistancesToBlocksUnder(const double* blocks, size_t count, const OcrRecord& feature,
                                                    double bound, double* out) const
{
    L2BlockSumsUnder(blocks, count, feature, bound, out);
}

int CCityDistanceMeasurerImp::Distance(const OcrRecord* a, const OcrRecord* b, double* out) const
{
    if (!Comparable(a, b) || !out)
        return 1;
    *out = SumOfDifferences(*a, *b, [](double d) { return std::fabs(d); });
    return 0;
}

void CCityDistanceMeasurerImp::DistancesToBlocks(const double* blocks, size_t count, const OcrRecord& feature,
                                                 double* out) const
{
    CityBlockSums(blocks, count, feature, out);
}

void CCityDistanceMeasurerImp::DistancesToBlocksUnder(const double* blocks, size_t count,
                                                      const OcrRecord& feature, double bound, double* out) const
{
    CityBlockSumsUnder(blocks, count, feature, bound, out);
}

size_t PackedBlockSize(size_t count, size_t n)
{
    // Rounds count up to whole blocks: 20 vectors of 3 elements take 2 x 16 x 3 = 96 doubles, and
    // no vectors take none.
    return (count + kVectorBlock - 1) / kVectorBlock * kVectorBlock * n;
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
    // Dividing by a norm near 0 would magnify noise or give NaN, so such a vector stays as it is
    // and the call still succeeds. For (3, 4) the norm is 5 and the result (0.6, 0.8).
    if (norm > 1e-9) {
        for (size_t i = 0; i < n; ++i)
            v[i] /= norm;
    }
    return true;
}
