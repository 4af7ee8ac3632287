/*
 * Checks the conversion between UTF-8 and wide strings in both directions, with malformed input
 * and with limits on the length. A wchar_t holds a whole code point here, so a character beyond
 * the first plane is one element and not a surrogate pair.
 */
#include <gtest/gtest.h>

#include <string>

#include "recorder/WideText.h"

using encodra::Utf8ToWide;
using encodra::WideToUtf8;

TEST(WideText, Utf8BothWays)
{
    struct Case {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", L"Fake Microphone", "Fake Microphone"},
        {"Chinese", L"测试麦克风", "测试麦克风"},
        {"beyond the first plane", L"\U0001F3A4 mic", "\xF0\x9F\x8E\xA4 mic"},
        {"empty", L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8) << c.name;
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    }
    // A null pointer counts as empty text.
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(WideText, MalformedTextBecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // A cut sequence gives one U+FFFD for the bytes that are there, and the ASCII after it
    // survives. A complete sequence with a forbidden value also gives one, but 0xC0 starts no
    // sequence, so it and the 0xAF each give their own.
    const Case cases[] = {
        {"stray continuation byte", "a\x80" "b", L"a\uFFFDb"},
        {"cut sequence at the end", "a\xE6\xB5", L"a\uFFFD"},
        {"cut sequence before ASCII", "\xE6\xB5x", L"\uFFFDx"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", L"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
    // A lone surrogate and a value past U+10FFFF each become EF BF BD. The final 0 ends the text.
    const wchar_t notCharacters[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf8(notCharacters), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WideText, CutsOnlyBetweenCharacters)
{
    // Three bytes a character: 1023 bytes hold 341 of them.
    const std::wstring name(400, L'测');
    const std::string cut = WideToUtf8(name.c_str(), 1023);
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(Utf8ToWide(cut), std::wstring(341, L'测'));
    // "ab" takes 2 bytes and the next character would bring it to 5, over the limit of 4, so it is
    // left out whole.
    EXPECT_EQ(WideToUtf8(L"ab测", 4), "ab");

    wchar_t out[4];
    // Here the size includes the terminating zero: 4 elements hold three characters.
    encodra::CopyWide(L"abcdef", out, 4);
    EXPECT_EQ(std::wstring(out), L"abc");
}
