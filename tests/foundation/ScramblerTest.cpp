#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/Scrambler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key bytes a scramble of n zero bytes reveals.
Bytes EffectiveKey(std::uint32_t n)
{
    Bytes zeros(n, 0), out(n + 8, 0xEE);
    EXPECT_TRUE(ScrambleBytes(zeros.data(), out.data(), n));
    for (std::uint32_t j = n; j < out.size(); ++j)
        EXPECT_EQ(out[j], 0xEE) << "byte " << j << " beyond n=" << n << " was written";
    out.resize(n);
    return out;
}

std::uint8_t K(std::uint32_t i) { return static_cast<std::uint8_t>(kScrambleKey[i]); }

} // namespace

TEST(Scrambler, KeyIsFixedAcrossBuilds)
{
    // Files already written must still be undone by the same key: pin it.
    EXPECT_EQ(std::string(kScrambleKey), "Lumicor:zei/4QvR7#Kd2@Wm9&Tx5!Hb");
}

TEST(Scrambler, LongDataRepeatsTheKeyEvery32Bytes)
{
    for (std::uint32_t n : {32u, 33u, 100u}) {
        Bytes key = EffectiveKey(n);
        for (std::uint32_t j = 0; j < n; ++j)
            ASSERT_EQ(key[j], K(j % 32)) << "n=" << n << " j=" << j;
    }
}

TEST(Scrambler, ShortDataFoldsTheKey)
{
    // Effective byte i: S + S/255 (low 8 bits), S = key[i] + key[i+n] + ...
    // over 32/n whole folds; the tail that makes no whole fold is unused.
    for (std::uint32_t n : {1u, 3u, 5u, 7u, 16u, 31u}) {
        Bytes key = EffectiveKey(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t s = 0;
            for (std::uint32_t f = 0; f < 32 / n; ++f)
                s += K(i + f * n);
            ASSERT_EQ(key[i], static_cast<std::uint8_t>(s + s / 255)) << "n=" << n << " i=" << i;
        }
    }
    // n = 31 is one fold: 7-bit key bytes come out unchanged.
    Bytes k31 = EffectiveKey(31);
    for (std::uint32_t i = 0; i < 31; ++i)
        EXPECT_EQ(k31[i], K(i));
    // n = 1 sums the whole key.
    std::uint32_t s = 0;
    for (std::uint32_t i = 0; i < 32; ++i)
        s += K(i);
    EXPECT_EQ(EffectiveKey(1)[0], static_cast<std::uint8_t>(s + s / 255));
}

TEST(Scrambler, AdditionWrapsModulo256)
{
    Bytes src(40, 0xF0), dst(40);
    ASSERT_TRUE(ScrambleBytes(src.data(), dst.data(), 40));
    for (std::uint32_t j = 0; j < 40; ++j)
        ASSERT_EQ(dst[j], static_cast<std::uint8_t>(0xF0 + K(j % 32) - 256));
}

TEST(Scrambler, SubtractingTheKeyRestoresTheData)
{
    std::mt19937 rng(7);
    for (std::uint32_t n : {1u, 5u, 31u, 32u, 4099u}) {
        Bytes src(n);
        for (auto& b : src)
            b = static_cast<std::uint8_t>(rng());
        Bytes dst(n), key = EffectiveKey(n);
        ASSERT_TRUE(ScrambleBytes(src.data(), dst.data(), n));
        const std::uint32_t length = n < 32 ? n : 32;
        for (std::uint32_t j = 0; j < n; ++j)
            ASSERT_EQ(static_cast<std::uint8_t>(dst[j] - key[j % length]), src[j]) << "n=" << n << " j=" << j;
    }
}

TEST(Scrambler, EmptyDataWritesNothing)
{
    std::uint8_t src = 1, dst = 0x5A;
    EXPECT_TRUE(ScrambleBytes(&src, &dst, 0));
    EXPECT_EQ(dst, 0x5A);
}
