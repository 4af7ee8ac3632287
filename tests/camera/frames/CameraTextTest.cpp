/*
 * Checks text conversion between wide strings and UTF-8 bytes in both directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "camera/frames/CameraText.h"

namespace {

TEST(CameraText, ConvertsBothWaysAndEndsAtTheFirstZero)
{
    struct Case {
        const char* name;
        std::wstring wide;
        std::string narrow;
    };
    const Case cases[] = {
        {"plain", L"USB Camera 0AC8", "USB Camera 0AC8"},
        {"Chinese path", L"/tmp/\u6587\u6863\u6444\u50cf\u5934/log.txt",
         "/tmp/\xe6\x96\x87\xe6\xa1\xa3\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4/log.txt"},
        {"empty", L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToNarrowChs(c.wide), c.narrow) << c.name;
        EXPECT_EQ(NarrowToWideChs(c.narrow), c.wide) << c.name;
    }
    // The explicit length 5 puts the zero inside the string; the constructor would otherwise stop
    // there itself.
    EXPECT_EQ(WideToNarrowChs(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(NarrowToWideChs(std::string("ab\0cd", 5)), L"ab");
    // A byte that is invalid in UTF-8 becomes the replacement character.
    EXPECT_EQ(NarrowToWideChs("a\xff"), L"a\uFFFD");
}

} // namespace
