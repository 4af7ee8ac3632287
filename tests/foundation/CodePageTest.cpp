/*
 * Checks text conversion between code pages, replacement inside strings, time formatting and case
 * helpers. The buffer conversions take a size that goes in as capacity and comes back as the
 * length written, and they report through a status code. The tests therefore look at the code, the
 * size and the buffer together. Buffers are filled with a marker character beforehand, so an
 * unwanted write shows up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/CodePage.h"
#include "foundation/StatusCodes.h"
#include "platform/Clock.h"
#include "support/ClockScope.h"

TEST(CodePage, UnknownCodePageLeavesDestinationUntouched)
{
    char dst[8];
    std::memset(dst, 'x', sizeof(dst));
    int size = 8;
    EXPECT_EQ(WideToMultiByte(L"abc", 3, dst, &size, 936), status::kBadCodePage);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::string(dst, 8), "xxxxxxxx");
    EXPECT_EQ(ConvertCodePage("abc", 3, dst, &size, 0, 936), status::kBadCodePage);
}

TEST(CodePage, BufferOneShortGivesMinusFiveAndNothingWritten)
{
    char dst[4];
    std::memset(dst, 'x', sizeof(dst));
    int size = 2;
    // Three ASCII letters need three bytes. With room for two the call fails as a whole instead of
    // writing "ab", and size keeps the value passed in.
    EXPECT_EQ(WideToMultiByte(L"abc", 3, dst, &size, CP_UTF8), status::kBufferTooSmall);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(std::string(dst, 4), "xxxx");

    size = 3;
    EXPECT_EQ(WideToMultiByte(L"abc", 3, dst, &size, CP_UTF8), status::kOk);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::string(dst, 4), "abcx");  // no terminator of its own

    wchar_t wide[4] = {L'q', L'q', L'q', L'q'};
    int wsize = 2;
    EXPECT_EQ(MultiByteToWide("abc", 3, wide, &wsize), status::kBufferTooSmall);
    EXPECT_EQ(wide[0], L'q');
}

TEST(CodePage, ChineseRoundTripsThroughTheStringForms)
{
    const std::wstring text = L"文件名：扫描件 01";
    std::string narrow;
    // CP_ACP stands for UTF-8 here: the expected bytes are the UTF-8 form of the text, three for
    // each Chinese character.
    ASSERT_EQ(WideToMultiByteString(text, narrow, CP_ACP), status::kOk);
    EXPECT_EQ(narrow, "\xE6\x96\x87\xE4\xBB\xB6\xE5\x90\x8D\xEF\xBC\x9A\xE6\x89\xAB\xE6\x8F\x8F\xE4\xBB\xB6 01");
    std::wstring back(64, L'\0');
    int size = 64;
    ASSERT_EQ(MultiByteToWide(narrow.data(), static_cast<int>(narrow.size()), back.data(), &size), status::kOk);
    // size now holds the number of characters written. Without the cut the string would keep its
    // trailing nulls up to 64 and compare unequal.
    back.resize(static_cast<size_t>(size));
    EXPECT_EQ(back, text);

    std::string converted = "unchanged";
    EXPECT_EQ(ConvertCodePageString(narrow, CP_UTF8, converted, CP_ACP), status::kOk);
    EXPECT_EQ(converted, narrow);
    // On a bad code page this function leaves the old output in place, whereas
    // WideToMultiByteString below empties it.
    EXPECT_EQ(ConvertCodePageString(narrow, 936, converted, CP_ACP), status::kBadCodePage);
    EXPECT_EQ(converted, narrow);

    std::string out = "old";
    EXPECT_EQ(WideToMultiByteString(text, out, 1252), status::kBadCodePage);
    EXPECT_TRUE(out.empty());
}

// Mode 0 works on leading matches, 1 on trailing ones, 2 on both ends, and 3 counts matches back
// from the end. Mode 4 replaces throughout even with a count of 1. An unknown mode or an empty
// pattern returns the text as it was.
TEST(CodePage, ReplaceInStringModes)
{
    struct Case {
        int mode;
        int count;
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, "//a/", "/", "", "a/"},
        {1, 1, "//a/", "/", "", "//a"},
        {2, 1, "//a/", "/", "", "/a/"},
        {2, 5, "//a/", "/", "", "a"},
        {3, 1, "//a/", "/", "", "//a"},
        {3, 2, "/a/b/", "/", "-", "/a-b-"},
        {4, 1, "C:\\a\\b.jpg", "\\", "/", "C:/a/b.jpg"},
        {4, 1, "///", "//", "/", "/"},     // search resumes where the replacement went in
        {4, 1, "aXa", "a", "aa", "aaXaa"}, // a replacement holding the pattern ends
        {0, 1, "aab", "a", "ab", "abab"},  // likewise for leading matches
        {7, 1, "abc", "b", "", "abc"},
        {4, 1, "abc", "", "x", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceInString(c.mode, c.text, c.pattern, c.replacement, c.count), c.expected)
            << "mode " << c.mode << " on " << c.text;
    }
}

TEST(CodePage, FormatLocalTimePatterns)
{
    testsupport::ClockScope fixed(testsupport::SampleMoment());
    EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:mm:ss:zzz"), "2026-12-13 05:56:53:123");
    EXPECT_EQ(FormatLocalTime("yyyyMMddhhmmsszzz"), "20261213055653123");
    // Two of the letters become the two-digit year and the third is left as plain text, giving
    // "26y".
    EXPECT_EQ(FormatLocalTime("yyy"), "26y");
    // A capital Y, a single M and a capital D are not fields, so they pass through unchanged.
    EXPECT_EQ(FormatLocalTime("Y-M-D"), "Y-M-D");
}

TEST(CodePage, CaseHelpers)
{
    EXPECT_TRUE(EqualsIgnoreCase("JPG", "jpg"));
    EXPECT_FALSE(EqualsIgnoreCase("JPG", "jpeg"));
    EXPECT_EQ(ToUpper("a1b"), "A1B");
    EXPECT_EQ(ToLower("TiFF"), "tiff");
}
