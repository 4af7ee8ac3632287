/*
 * Converts between wide strings and encoded bytes and pins what becomes of input that does not
 * fit. DecodeText and EncodeText still succeed on bad input, putting U+FFFD or a question mark in
 * its place, while DecodeTextStrictly refuses the whole text and hands back an empty string. Bytes
 * are spelled as hex escapes, so the expected values do not rest on the tested code.
 */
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
    // A round trip alone would also pass if both directions were wrong in the same way; the known
    // bytes of one character rule that out.
    EXPECT_EQ(gbk, "\xD6\xD0");
}

TEST(TextCodec, InvalidInputBecomesReplacementCharacter)
{
    std::wstring out;
    // The literal is split because a hex escape takes in every hex digit after it, so the b would
    // become part of the number. The last byte opens a three-byte sequence that the input ends
    // before completing, and counts as one bad byte.
    ASSERT_TRUE(platform::DecodeText("a\xFF" "b\xE4", Encoding::Utf8, out));
    EXPECT_EQ(out, L"a\uFFFDb\uFFFD");
}

TEST(TextCodec, Utf8BeyondUnicodeIsInvalid)
{
    // Forms the old 5- and 6-byte scheme allowed, and 4-byte values above
    // U+10FFFF: one replacement per byte, as for any other bad sequence.
    const struct {
        // F4 90 80 80 would be U+110000, one past the end, and gives four replacements; F4 8F BF
        // BF is U+10FFFF, the last valid value. In the fourth row E4 B8 is cut short by F4, so 2 +
        // 4 bytes give six replacements, and decoding then picks up again at E4 B8 AD.
        const char* bytes;
        std::wstring text;
    } rows[] = {
        {"a\xF4\x90\x80\x80" "b", L"a\uFFFD\uFFFD\uFFFD\uFFFDb"},
        {"\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF8\x88\x80\x80\x80", std::wstring(5, L'\uFFFD')},
        {"\xE4\xB8\xF4\x90\x80\x80\xE4\xB8\xAD", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD中"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    };
    for (const auto& r : rows) {
        std::wstring out;
        ASSERT_TRUE(platform::DecodeText(r.bytes, Encoding::Utf8, out));
        EXPECT_EQ(out, r.text) << testing::PrintToString(std::string(r.bytes));
    }
    // A 32-bit wchar_t can hold numbers that are no character at all. Each becomes a single
    // question mark and its neighbours are kept.
    const std::wstring beyond = {L'a', static_cast<wchar_t>(0x110000), L'b', static_cast<wchar_t>(0x7FFFFFFF)};
    EXPECT_EQ(platform::WideToUtf8(beyond), "a?b?");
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
    // Two bytes for each character in GBK, 5000 * 2; the UTF-8 form checked next takes three each,
    // 15000 bytes, so the chunks end at other places within the text.
    EXPECT_EQ(gbk.size(), 10000u);
    EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
}

TEST(TextCodec, StrictDecodingRefusesWhatIsNotValidAsAWhole)
{
    const struct {
        const char* what;
        std::string bytes;
        Encoding from;
        bool valid;
        std::wstring text;
    } rows[] = {
        {"GB18030 two-byte", "\xB7\xA2\xC6\xB1" "2041", Encoding::Gb18030, true, L"发票2041"},
        {"GB18030 four-byte", "\x81\x30\x81\x30", Encoding::Gb18030, true, L"\u0080"},
        {"GB18030 cut off", "\xB7\xA2\x81\x30", Encoding::Gb18030, false, L""},
        {"GB18030 bad trail", "Zo\xEB-7", Encoding::Gb18030, false, L""},
        {"GB18030 lone 0x80", "a\x80", Encoding::Gb18030, false, L""},
        {"Shift-JIS", "\x93\xFA\x96\x7B", Encoding::ShiftJis, true, L"日本"},
        {"Shift-JIS unassigned", "\xEB\xBF", Encoding::ShiftJis, false, L""},
        {"Latin-1", "Zo\xEB", Encoding::Latin1, true, L"Zoë"},
        {"UTF-8", "Zo\xC3\xAB", Encoding::Utf8, true, L"Zoë"},
        {"UTF-8 surrogate", "\xED\xA0\x80", Encoding::Utf8, false, L""},
        {"UTF-8 beyond U+10FFFF", "\xF4\x90\x80\x80", Encoding::Utf8, false, L""},
        {"UTF-8 cut off", "a\xE5\x8F", Encoding::Utf8, false, L""},
        {"empty", "", Encoding::Gb18030, true, L""},
    };
    for (const auto& r : rows) {
        // Filled beforehand so that a refusal which left the old text in place would fail. The
        // empty input is valid and has to clear it too.
        std::wstring out = L"stale";
        EXPECT_EQ(platform::DecodeTextStrictly(r.bytes, r.from, out), r.valid) << r.what;
        EXPECT_EQ(out, r.text) << r.what;
    }
    // Past one internal chunk of output.
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += "\xB7\xA2";
    std::wstring out;
    ASSERT_TRUE(platform::DecodeTextStrictly(many, Encoding::Gb18030, out));
    EXPECT_EQ(out, std::wstring(600, L'发'));
}
