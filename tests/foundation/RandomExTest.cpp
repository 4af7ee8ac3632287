/*
 * Checks random numbers, characters and strings in a repeatable way, by setting the stored state
 * by hand and fixing the clock's milliseconds. A draw chooses a seed from the milliseconds, the
 * draw counter and the last value, then takes the first number of the seeded generator. The
 * expected values come from a separate MsvcRandom given the same seed. Other tests check ranges,
 * refused arguments and which characters may appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "foundation/RandomEx.h"
#include "foundation/RandomExState.h"
#include "platform/Clock.h"
#include "platform/MsvcRandom.h"
#include "support/ClockScope.h"

namespace {

// Fixes the milliseconds of the clock for the lifetime of the object.
class FixedMillis : public testsupport::ClockScope {
public:
    // The date is arbitrary, with 4 as the weekday of 1 January 1970; the tests depend on the
    // milliseconds alone.
    explicit FixedMillis(int ms) : ClockScope(platform::LocalTime{1970, 1, 1, 0, 0, 0, ms, 4}) {}
};

int FirstAfterSeed(std::uint32_t seed)
{
    platform::MsvcRandom g(seed);
    return g.Next();
}

// One draw over 0..32767 returns the generator's value itself.
int DrawRaw()
{
    // The value starts at -1, which no draw can give, so a call that stored nothing would be
    // noticed.
    int v = -1;
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(0, 32767, v), 0);
    return v;
}

} // namespace

TEST(RandomEx, EachFormulaSeedsTheGenerator)
{
    // The counter's remainder by 19 chooses the formula: 2147483645 is 19 times 113025455, so it
    // acts like 0 and 19. Two steps show the arithmetic: 2147483629 + 321 gives 2147483950, and
    // 2147483633 times 321 wraps at 32 bits to 2147478833.
    FixedMillis clock(321);
    // Counter values near the top of the range make sums and products wrap.
    const struct {
        int counter;
        int last;
        std::uint32_t seed;
    } cases[] = {
        {0, 23456, 321u},                   // first draw after start: the milliseconds
        {19, 23456, 321u},                  // the 20th draw uses the first formula again
        {2147483645, 23456, 321u},          {2147483646, 23456, 2147483646u}, {2147483647, 23456, 23456u},
        {2147483629, 23456, 2147483950u},   {2147483630, 23456, 23777u},      {2147483631, 23456, 2147507087u},
        {2147483632, 23456, 2147507409u},   {2147483633, 23456, 2147478833u}, {2147483634, 23456, 7529376u},
        {2147483635, 23456, 4294662368u},   {2147483636, 23456, 6669203u},    {2147483637, 23456, 72u},
        {2147483638, 23456, 91549u},        {2147483639, 23456, 17u},         {2147483640, 23456, 46340u},
        {2147483641, 23456, 153u},          {2147483642, 23456, 5u},          {2147483643, 23456, 21u},
        {2147483644, 23456, 10u},
        {13, 23456, 17u},                   // single-precision square root, truncated
        {16, 23456, 5u},                    // natural logarithm, truncated
        {18, 0, 0u},                        // the logarithm of 0 seeds 0
    };
    for (const auto& c : cases) {
        randomex::SetState({0, c.counter, c.last});
        EXPECT_EQ(DrawRaw(), FirstAfterSeed(c.seed)) << "counter " << c.counter;
        randomex::State s = randomex::GetState();
        // The state was set with 0 milliseconds, so 321 shows that the draw read the clock itself.
        EXPECT_EQ(s.millis, 321);
        // The addition is done unsigned because the largest counter, 2147483647, has to wrap to
        // the smallest int, and signed overflow is undefined.
        EXPECT_EQ(s.counter, static_cast<int>(static_cast<std::uint32_t>(c.counter) + 1u));
        EXPECT_EQ(s.last, FirstAfterSeed(c.seed));
    }
}

TEST(RandomEx, WrappedCounterLeavesTheGeneratorRunning)
{
    FixedMillis clock(5);
    // INT_MIN leaves the remainder -3 and the next counter -2, so neither draw picks a formula and
    // the generator is not seeded again.
    randomex::SetState({0, INT_MIN, 0});
    platform::MsvcSrand(1);
    // 41 and 18467 are the first two numbers of the Microsoft rand sequence after seed 1.
    EXPECT_EQ(DrawRaw(), 41);
    EXPECT_EQ(DrawRaw(), 18467);
}

TEST(RandomEx, IntegerRanges)
{
    FixedMillis clock(777);
    int v = 99;
    randomex::SetState({0, 3, 100});
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(5, 5, v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(randomex::GetState().counter, 3) << "an empty range makes no draw";

    v = 99;
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(5, 4, v), 1);
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(-1, 3, v), 1);
    EXPECT_EQ(v, 99);

    // Up to 32767 wide: the remainder; wider: scaled, so the top value is reachable.
    randomex::SetState({0, 0, 0});
    // With the counter at 0 the seed is the milliseconds, so r is the raw value behind the three
    // results below. The state is reset before each call to get the same r again.
    const int r = FirstAfterSeed(777);
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(10, 110, v), 0);
    EXPECT_EQ(v, 10 + r % 101);
    randomex::SetState({0, 0, 0});
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(0, 32768, v), 0);
    // The raw value stops at 32767, so a remainder could never give 32768. Scaling maps a raw
    // 32767 exactly onto the top of the range.
    EXPECT_EQ(v, static_cast<int>(32768 / 32767.0 * r));
    randomex::SetState({0, 0, 0});
    EXPECT_EQ(CRandomEx::MakeRandomIntNumber(1, INT_MAX, v), 0);
    EXPECT_EQ(v, 1 + static_cast<int>((INT_MAX - 1) / 32767.0 * r));
}

TEST(RandomEx, DecimalNumbers)
{
    for (int i = 0; i < 50; ++i) {
        double v = -1;
        ASSERT_EQ(CRandomEx::MakeRandomDoubleNumber(2, v, 0.0, 1.0), 0);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        // Two digits were asked for, so a hundred times the value must be a whole number, apart
        // from rounding in the double.
        EXPECT_NEAR(v * 100, std::round(v * 100), 1e-9);
    }
    double v = 7;
    ASSERT_EQ(CRandomEx::MakeRandomDoubleNumber(9, v, 1.5, 2.0), 0);
    EXPECT_GE(v, 1.5);
    EXPECT_LE(v, 2.0);

    const struct {
        int digits;
        double min, max;
    } refused[] = {
        {10, 0.0, 1.0},           // the scale 10^10 does not fit 32 bits
        {11, 0.0, 1.0},  {-1, 0.0, 1.0},  {2, 1.0, 0.5},   {2, -1.0, 1.0},
        {0, 0.0, 3e9},            // above the largest 32-bit integer
        {3, 0.0, 3e6},            // fits, but not once scaled
        {2, NAN, 1.0},   {2, 0.0, NAN},
    };
    // NaN compares false with everything, so a plain test for min above max would let it through;
    // both positions are tried.
    for (const auto& r : refused) {
        double out = 7;
        EXPECT_EQ(CRandomEx::MakeRandomDoubleNumber(r.digits, out, r.min, r.max), 1)
            << r.digits << " " << r.min << " " << r.max;
        EXPECT_EQ(out, 7);
    }
}

TEST(RandomEx, CharactersComeFromTheChosenClasses)
{
    char c = '#';
    // The type is a set of bits, one for each character class: 7 and 15 combine several. Neither 0
    // nor 16 selects a class, so the call fails and leaves c alone.
    EXPECT_EQ(CRandomEx::MakeRandomChar(static_cast<CRandomEx::RANDOM_STRING_TYPE>(0), c), 1);
    EXPECT_EQ(CRandomEx::MakeRandomChar(static_cast<CRandomEx::RANDOM_STRING_TYPE>(16), c), 1);
    EXPECT_EQ(c, '#');

    // All 94 printable characters appear for type 15, in class order when drawn without repeats.
    char all[95] = {};
    // 200 characters are requested, but without repeats the string ends once the 94 are used up.
    // The buffer of 95 has room for them and the terminator.
    ASSERT_EQ(CRandomEx::MakeRandomString(200, static_cast<CRandomEx::RANDOM_STRING_TYPE>(15), all, false), 0);
    std::string got(all);
    ASSERT_EQ(got.size(), 94u);
    std::sort(got.begin(), got.end());
    // After sorting, the characters must run without a gap from 33, '!', to 126, '~'.
    for (int i = 0; i < 94; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<char>(33 + i));

    char p = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(CRandomEx::MakeRandomChar(CRandomEx::RANDOM_PUNCT, p), 0);
        EXPECT_TRUE(std::ispunct(static_cast<unsigned char>(p))) << p;
    }
}

TEST(RandomEx, Strings)
{
    wchar_t text[10];
    std::fill(std::begin(text), std::end(text), L'*');
    text[8] = 0;
    ASSERT_EQ(CRandomEx::MakeRandomString(8, static_cast<CRandomEx::RANDOM_STRING_TYPE>(7), text, true), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::iswalnum(static_cast<wint_t>(text[i])) && text[i] < 128) << i;
    EXPECT_EQ(text[8], 0);
    // The marker past the end is still there, so nothing was written beyond the eight characters
    // and the slot after them.
    EXPECT_EQ(text[9], L'*');

    char digits[13] = {};
    ASSERT_EQ(CRandomEx::MakeRandomString(12, CRandomEx::RANDOM_DIGIT, digits, false), 0);
    // Twelve distinct digits do not exist, so the result is shorter than requested and the call
    // still succeeds.
    EXPECT_EQ(std::strlen(digits), 10u);
    EXPECT_EQ(std::set<char>(digits, digits + 10).size(), 10u);

    char none[4] = {};
    EXPECT_EQ(CRandomEx::MakeRandomString(3, static_cast<CRandomEx::RANDOM_STRING_TYPE>(0), none, true), 1);
    // With no class chosen and no repeats, the supply is used up from the start, so this is an
    // empty success, while the same request with repeats fails. A length of 0 succeeds either way
    // it is asked here.
    EXPECT_EQ(CRandomEx::MakeRandomString(3, static_cast<CRandomEx::RANDOM_STRING_TYPE>(0), none, false), 0);
    EXPECT_EQ(CRandomEx::MakeRandomString(0, static_cast<CRandomEx::RANDOM_STRING_TYPE>(0), none, true), 0);
    // The cast picks the char overload, since a bare nullptr would fit the wchar_t one equally
    // well.
    EXPECT_EQ(CRandomEx::MakeRandomString(3, CRandomEx::RANDOM_DIGIT, static_cast<char*>(nullptr), true), 1);
    EXPECT_STREQ(none, "");
}

TEST(RandomEx, ExportsKeepTheirValues)
{
    EXPECT_EQ(fnRandomEx(), 42);
    EXPECT_EQ(nRandomEx, 0);
}
