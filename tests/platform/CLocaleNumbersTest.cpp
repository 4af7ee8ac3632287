/*
 * Pins wide-string number parsing and formatting to C library rules with a decimal point: the
 * leading number counts, the rest is ignored, and text without a number gives zero.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/CLocaleNumbers.h"

TEST(CLocaleNumbers, IntegersReadLikeTheCLibrary)
{
    // Out-of-range text clamps to INT_MAX or INT_MIN instead of wrapping, and the wide space
    // U+3000 is not skipped as a blank.
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"42", 42},         {L"  -90", -90},      {L"\t+7", 7},         {L"12abc", 12},
        {L"1,2", 1},         {L"x", 0},            {L"", 0},             {L"- 5", 0},
        {L"2147483647", INT_MAX}, {L"2147483648", INT_MAX}, {L"-2147483648", INT_MIN},
        {L"-99999999999999999999", INT_MIN}, {L"00", 0}, {L"\x3000" L"5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ParseCInt(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(CLocaleNumbers, DecimalsReadAndWriteWithAPoint)
{
    EXPECT_DOUBLE_EQ(platform::ParseCDouble(L" -1.5e2x"), -150.0);
    EXPECT_DOUBLE_EQ(platform::ParseCDouble(L"300.25"), 300.25);
    EXPECT_DOUBLE_EQ(platform::ParseCDouble(L"1,5"), 1.0);
    EXPECT_DOUBLE_EQ(platform::ParseCDouble(L"abc"), 0.0);

    EXPECT_EQ(platform::FormatCFixed(-1.0), L"-1.000000");
    EXPECT_EQ(platform::FormatCFixed(0.0), L"0.000000");
    // 96.1f widens to about 96.0999985, hence 96.099998 at six decimals.
    EXPECT_EQ(platform::FormatCFixed(static_cast<double>(96.1f)), L"96.099998");
}
