// The three distance measures and the feature normalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "ocr/ComponentFactories.h"
#include "ocr/distances/DistanceMeasurers.h"
#include "tests/ocr/OcrTestSupport.h"

using ocrtest::MakeRecord;

// The output starts at -7, a value no case computes, so a refused pair must show that it was left
// alone. Type numbers are 1 for bytes, 4 for float and 5 for double.
TEST(DistanceMeasurers, EdgeCasesOfEachMeasure)
{
    struct Case {
        const char* name;
        const char* measure;
        RecordPtr a, b;
        // 0 when a distance was computed, 1 when the pair was refused.
        int code;
        double expected;
    };
    // From (1, 2) to (4, 6) the differences are 3 and 4, giving 25 for L2 and 7 for City. The
    // integer cases need wide arithmetic: 10 - 250 = -240 does not fit a byte, and the int32
    // extremes lie 4294967295 apart, whose square exceeds even a signed 64-bit integer.
    Case cases[] = {
        {"shapes differ", "L2", MakeRecord(5, 1, 3), MakeRecord(5, 3, 1), 1, -7.0},
        {"L2 is squared", "L2", MakeRecord(5, 1, 2, {1, 2}), MakeRecord(5, 1, 2, {4, 6}), 0, 25.0},
        {"City", "City", MakeRecord(5, 1, 2, {1, 2}), MakeRecord(5, 1, 2, {4, 6}), 0, 7.0},
        {"Cos equal unit vectors", "Cos", MakeRecord(5, 1, 2, {0.6, 0.8}), MakeRecord(5, 1, 2, {0.6, 0.8}), 0,
         1.0 - 0.6 * 0.6 - 0.8 * 0.8},
        {"Cos orthogonal", "Cos", MakeRecord(5, 1, 2, {1, 0}), MakeRecord(5, 1, 2, {0, 1}), 0, 1.0},
        {"L2 of bytes is not 8-bit", "L2", MakeRecord(1, 1, 1, {10}), MakeRecord(1, 1, 1, {250}), 0, 57600.0},
        {"L2 of int32 extremes in 64 bits", "L2", MakeRecord(2, 1, 1, {2147483647}),
         MakeRecord(2, 1, 1, {-2147483648.0}), 0, 4294967295.0 * 4294967295.0},
        {"City of types 2 and 3", "City", MakeRecord(2, 1, 1, {-2147483648.0}), MakeRecord(3, 1, 1, {2147483647}),
         0, 4294967295.0},
        {"City of floats", "City", MakeRecord(4, 1, 2, {0.5, -1}), MakeRecord(4, 1, 2, {1, 1}), 0, 2.5},
        {"mixed types read by their own type", "L2", MakeRecord(5, 1, 2, {1, 2}), MakeRecord(1, 1, 2, {3, 2}), 0,
         4.0},
        {"Cos of a float and a double", "Cos", MakeRecord(4, 1, 2, {0.5, 0.5}), MakeRecord(5, 1, 2, {1, 1}), 0, 0.0},
        {"City of an unknown type", "City", MakeRecord(9, 1, 1), MakeRecord(9, 1, 1), 0, 0.0},
    };
    for (Case& c : cases) {
        std::unique_ptr<CDistanceMeasurer> m(CreateDistanceMeasurer(c.measure));
        double out = -7.0;
        EXPECT_EQ(m->Distance(c.a.get(), c.b.get(), &out), c.code) << c.name;
        // Allows four units in the last place, which is next to nothing for results near 0.
        EXPECT_DOUBLE_EQ(out, c.expected) << c.name;
    }
    double out = -7.0;
    EXPECT_EQ(CL2DistanceMeasurerImp().Distance(nullptr, MakeRecord(5, 1, 1).get(), &out), 1);
}

// Packs the vectors into blocks and compares the batch results with one Distance call per vector.
TEST(DistanceMeasurers, BlockSearchEqualsDistanceToTheLastBit)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> value(0.0, 3.0);
    const size_t count = 21, n = 37;  // the last block not full
    std::vector<RecordPtr> vectors;
    for (size_t j = 0; j < count; ++j) {
        vectors.push_back(MakeRecord(5, int(n), 1));
        for (size_t e = 0; e < n; ++e)
            vectors[j]->As<double>()[e] = value(rng);
    }
    const std::vector<double> blocks =
        PackVectorBlocks(count, n, [&](size_t j) { return vectors[j]->As<double>(); });
    RecordPtr feature = MakeRecord(5, int(n), 1);
    for (size_t e = 0; e < n; ++e)
        feature->As<double>()[e] = value(rng);
    for (const char* name : {"Cos", "L2", "City"}) {
        std::unique_ptr<CDistanceMeasurer> m(CreateDistanceMeasurer(name));
        // One element more than the search may fill; its -7 must survive a last block that is only
        // partly used.
        std::vector<double> batch(count + 1, -7.0);
        m->DistancesToBlocks(blocks.data(), count, *feature, batch.data());
        EXPECT_EQ(batch[count], -7.0) << "nothing written past count";
        for (size_t j = 0; j < count; ++j) {
            double one = 0.0;
            ASSERT_EQ(m->Distance(vectors[j].get(), feature.get(), &one), 0);
            // Compares the bits, which is stricter than a tolerance. Rounding depends on the order
            // of the additions, so a block search that summed the elements in another order could
            // fail here.
            EXPECT_EQ(std::memcmp(&one, &batch[j], sizeof one), 0) << name << " vector " << j;
        }
    }
}

// The bounded search may give up on a vector once it cannot come under the bound. A distance below
// the bound must be bit for bit the exact one; any other may be unfinished, but must not be less
// than the bound, or a caller would take it for a match.
TEST(DistanceMeasurers, BoundedBlockSearchKeepsEveryDistanceUnderTheBound)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> value(0.0, 3.0);
    const size_t count = 37, n = 61;
    std::vector<RecordPtr> vectors;
    for (size_t j = 0; j < count; ++j) {
        vectors.push_back(MakeRecord(5, int(n), 1));
        for (size_t e = 0; e < n; ++e)
            vectors[j]->As<double>()[e] = value(rng);
    }
    // One block close to the feature, so that a bound between its
    // distances and the rest's leaves whole blocks beyond it.
    RecordPtr feature = MakeRecord(5, int(n), 1);
    for (size_t e = 0; e < n; ++e)
        feature->As<double>()[e] = value(rng);
    // The noise added here has a deviation of 0.03 against 3 for the values themselves, so these
    // 16 vectors are by far the nearest under all three measures.
    for (size_t j = 16; j < 32; ++j)
        for (size_t e = 0; e < n; ++e)
            vectors[j]->As<double>()[e] = feature->As<double>()[e] + 0.01 * value(rng);
    const std::vector<double> blocks =
        PackVectorBlocks(count, n, [&](size_t j) { return vectors[j]->As<double>(); });
    for (const char* name : {"Cos", "L2", "City"}) {
        std::unique_ptr<CDistanceMeasurer> m(CreateDistanceMeasurer(name));
        std::vector<double> exact(count);
        m->DistancesToBlocks(blocks.data(), count, *feature, exact.data());
        // Sorted in a copy, because exact must keep the order of the vectors for the comparison
        // below.
        std::vector<double> sorted = exact;
        std::sort(sorted.begin(), sorted.end());
        const double inf = std::numeric_limits<double>::infinity();
        // Infinity lets everything through. With 37 vectors, sorted[18] admits the 16 near ones
        // and two more, sorted[16] the near ones alone, and sorted[0] none, since the test is
        // strictly less. Under 0 there is nothing for L2 and City, but cosine distances of vectors
        // that are not unit length can be negative.
        for (const double bound : {inf, sorted[count / 2], sorted[16], sorted[0], 0.0}) {
            std::vector<double> bounded(count + 1, -7.0);
            m->DistancesToBlocksUnder(blocks.data(), count, *feature, bound, bounded.data());
            EXPECT_EQ(bounded[count], -7.0) << "nothing written past count";
            size_t stopped = 0;
            for (size_t j = 0; j < count; ++j) {
                if (exact[j] < bound) {
                    EXPECT_EQ(std::memcmp(&exact[j], &bounded[j], sizeof(double)), 0)
                        << name << " bound " << bound << " vector " << j;
                } else {
                    EXPECT_GE(bounded[j], bound) << name << " bound " << bound << " vector " << j;
                }
                // Counts the vectors whose result is not the exact distance, which means their
                // sums were left unfinished.
                stopped += bounded[j] != exact[j];
            }
            // Far blocks are left early wherever the sums only grow.
            if (std::string(name) != "Cos" && bound <= sorted[0])
                EXPECT_GT(stopped, 0u) << name << " bound " << bound;
        }
    }
}

// The result tells whether the record could be handled, not whether it was scaled: a zero vector
// and a tiny one return true unchanged, while a float record and null return false.
TEST(DistanceMeasurers, NormalizeFeatureVector)
{
    RecordPtr v = MakeRecord(5, 1, 2, {3, 4});
    // The norm of (3, 4) is 5, hence 0.6 and 0.8.
    EXPECT_TRUE(NormalizeFeatureVector(v.get()));
    EXPECT_DOUBLE_EQ(v->As<double>()[0], 0.6);
    EXPECT_DOUBLE_EQ(v->As<double>()[1], 0.8);
    RecordPtr zero = MakeRecord(5, 1, 3, {0, 0, 0});
    // Dividing by the zero norm would turn the elements into NaN.
    EXPECT_TRUE(NormalizeFeatureVector(zero.get()));
    EXPECT_EQ(ocrtest::Values(*zero), std::vector<double>(3, 0.0));
    RecordPtr tiny = MakeRecord(5, 1, 1, {1e-10});
    EXPECT_TRUE(NormalizeFeatureVector(tiny.get()));
    EXPECT_EQ(tiny->As<double>()[0], 1e-10) << "a norm of 1e-9 or less leaves it";
    RecordPtr floats = MakeRecord(4, 1, 2, {3, 4});
    EXPECT_FALSE(NormalizeFeatureVector(floats.get()));
    EXPECT_EQ(floats->As<float>()[0], 3.0f);
    EXPECT_FALSE(NormalizeFeatureVector(nullptr));
}
