#include <gtest/gtest.h>

#include "platform/TextCodec.h"

using platform::Encoding;

TEST(TextCodec, ChineseRoundTripsThroughGbkAndUtf8)
{
    const std::wstring text = L"文档摄像头 Lumicor 123";
    for (Encoding e : {Encoding::Utf8, Encoding::Gbk}) {
        std::string bytes;
        ASSERT_TRUE(platform::EncodeText(text, e, bytes));
        std::wstring back;
        ASSERT_TRUE(platform::DecodeText(bytes, e, back));
        EXPECT_EQ(back, text);
    }
    std::string gbk;
    platform::EncodeText(L"中", Encoding::Gbk, gbk);
    EXPECT_EQ(gbk, "\xD6\xD0");
}

TEST(TextCodec, InvalidInputBecomesReplacementCharacter)
{
    std::wstring out;
    ASSERT_TRUE(platform::DecodeText("a\xFF" "b\xE4", Encoding::Utf8, out));
    EXPECT_EQ(out, L"a\uFFFDb\uFFFD");
}

TEST(TextCodec, UnmappableOutputBecomesQuestionMark)
{
    std::string out;
    ASSERT_TRUE(platform::EncodeText(L"a\U0001F600b", Encoding::Gbk, out));
    EXPECT_EQ(out, "a?b");
}

TEST(TextCodec, LongTextCrossesChunkBoundaries)
{
    std::wstring text(5000, L'汉');
    std::string gbk;
    ASSERT_TRUE(platform::EncodeText(text, Encoding::Gbk, gbk));
    EXPECT_EQ(gbk.size(), 10000u);
    EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
}
