/*
 * Pins down the behaviour of CStringAndFilePro: MD5 digests, TEA encryption to hexadecimal text,
 * classifying and converting text, file name and folder helpers, and splitting. Everything but
 * splitting is called as a static function, and buffers are often preset with a marker such as "#"
 * to show whether a failed call wrote to them. Splitting keeps state: SpliteString stores the
 * pieces in the object, one list for narrow and one for wide text, and GetSplitedString copies
 * them out by index, so a split has to come before the reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/StringAndFilePro.h"
#include "support/TempDir.h"

using S = CStringAndFilePro;
namespace fs = std::filesystem;

namespace {

// The same two characters take six bytes in UTF-8 and four in GBK. The buffer sizes 7 and 5 in the
// conversion tests are these counts plus the terminator.
const char kUtf8Zhongwen[] = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
const char kGbkZhongwen[] = "\xD6\xD0\xCE\xC4";
const char kMd5OfEmpty[] = "d41d8cd98f00b204e9800998ecf8427e";

std::string Md5(const char* text)
{
    // 32 hexadecimal digits and the terminator. The functions take no size, so the caller must
    // provide this much room.
    char out[33];
    EXPECT_TRUE(S::GetMD5FromString(text, out));
    return out;
}

std::string FileMd5(const std::string& path)
{
    // The preset text makes an empty result meaningful: it must have been written by the call.
    char out[33] = "sentinel";
    EXPECT_TRUE(S::GetMD5FromFile(path.c_str(), out));
    return out;
}

std::wstring Widen(const char* ascii)
{
    // Widens char by char, which is right only for 7-bit text. A multi-byte character would become
    // several wide ones, so such texts are given as wide literals instead.
    return std::wstring(ascii, ascii + std::strlen(ascii));
}

} // namespace

TEST(StringAndFileProMd5, KnownDigestsOfTexts)
{
    EXPECT_EQ(Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5(""), kMd5OfEmpty);
    EXPECT_EQ(Md5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");

    // The wide form digests the UTF-8 bytes of the text.
    wchar_t wide[33];
    ASSERT_TRUE(S::GetMD5FromString(L"abc", wide));
    EXPECT_EQ(std::wstring(wide), L"900150983cd24fb0d6963f7d28e17f72");
    // The expected digest is the one the narrow form gives for the UTF-8 bytes two lines below, so
    // it does not depend on the size of wchar_t.
    ASSERT_TRUE(S::GetMD5FromString(L"中文", wide));
    EXPECT_EQ(std::wstring(wide), L"a7bac2239fcdcb3a067903d8077c4a07");
    EXPECT_EQ(Md5(kUtf8Zhongwen), "a7bac2239fcdcb3a067903d8077c4a07");
    // A text that does not convert back unchanged is digested as the empty text.
    const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    ASSERT_TRUE(S::GetMD5FromString(loneSurrogate, wide));
    EXPECT_EQ(std::wstring(wide), Widen(kMd5OfEmpty));

    // A null text or a null buffer is refused. The casts are needed because a bare nullptr fits
    // both the narrow and the wide overload.
    char out[33];
    EXPECT_FALSE(S::GetMD5FromString(static_cast<const char*>(nullptr), out));
    EXPECT_FALSE(S::GetMD5FromString("abc", static_cast<char*>(nullptr)));
}

TEST(StringAndFileProMd5, FilesAreDigestedWholeAcrossReadChunks)
{
    testsupport::TempDir dir;
    const std::string small = dir.file("abc.txt");
    testsupport::WriteFileBytes(small, "abc");
    EXPECT_EQ(FileMd5(small), "900150983cd24fb0d6963f7d28e17f72");

    // Large enough to need many reads if the file is taken in pieces; a piece lost or counted
    // twice would change the digest.
    const std::string big = dir.file("million.txt");
    testsupport::WriteFileBytes(big, std::string(1000000, 'a'));
    EXPECT_EQ(FileMd5(big), "7707d6ae4e027c70eea2a935c2296f21");

    // The wide form, with a name outside 7-bit text.
    const std::string chinese = dir.file(kUtf8Zhongwen);
    testsupport::WriteFileBytes(chinese, "abc");
    wchar_t wide[33];
    // The file was created under its UTF-8 name and is opened by its wide name, so the path must
    // convert to the same bytes.
    ASSERT_TRUE(S::GetMD5FromFile((dir.path().wstring() + L"/中文").c_str(), wide));
    EXPECT_EQ(std::wstring(wide), L"900150983cd24fb0d6963f7d28e17f72");
}

// True is not proof of a digest: a missing file, an empty file and a folder all give true and an
// empty text, so callers have to look at the text. An empty file also differs from an empty
// string, whose digest is kMd5OfEmpty.
TEST(StringAndFileProMd5, UnreadableFilesGiveTheEmptyTextAndTrue)
{
    testsupport::TempDir dir;
    const std::string empty = dir.file("empty");
    testsupport::WriteFileBytes(empty, "");
    for (const std::string& path : {dir.file("missing"), empty, dir.str()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileMd5(path), "");
    }
    char out[33];
    // Only the null arguments make the call itself report false here.
    EXPECT_FALSE(S::GetMD5FromFile(static_cast<const char*>(nullptr), out));
    EXPECT_FALSE(S::GetMD5FromFile(empty.c_str(), static_cast<char*>(nullptr)));
}

// Digest state shared between calls would mix the inputs of different threads. The files differ in
// length so that the calls overlap in different ways.
TEST(StringAndFileProMd5, DigestsOnSeveralThreadsKeepTheirOwnResults)
{
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        paths.push_back(dir.file("f" + std::to_string(i)));
        testsupport::WriteFileBytes(paths.back(), files[i].first);
    }
    // Sized before any thread starts: 3 files times 4 gives 12 slots. Each thread writes only its
    // own slot, so no lock is needed and the vector does not move.
    std::vector<std::string> results(files.size() * 4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::string last;
            for (int round = 0; round < 20; ++round) {
                char out[33];
                S::GetMD5FromFile(paths[t % files.size()].c_str(), out);
                // One differing round marks the thread for good: "changed" does not equal a later
                // digest, so it stays until the end.
                if (round == 0 || last == out)
                    last = out;
                else
                    last = "changed";
            }
            results[t] = last;
        });
    }
    // The results may be read only after all threads have been joined.
    for (std::thread& th : threads)
        th.join();
    // The modulo repeats the choice made in the thread: threads 0, 3, 6 and 9 all digest file 0.
    for (size_t t = 0; t < results.size(); ++t)
        EXPECT_EQ(results[t], files[t % files.size()].second) << "thread " << t;
}

TEST(StringAndFileProTea, PublishedKnownAnswer)
{
    // All-zero key and block: the TEA reference answer is the word pair
    // 41EA3A0A 94BAA940, stored here as little-endian bytes.
    const unsigned char zero[8] = {};
    unsigned char out[16];
    // The length argument works both ways: it carries the room in and the used count out. Eight
    // bytes become exactly 16 digits, and 16 is enough because no terminator is added.
    unsigned int outLength = sizeof(out);
    ASSERT_TRUE(S::EncryptString(zero, 8, "00000000000000000000000000000000", out, outLength));
    ASSERT_EQ(outLength, 16u);
    // The string is built with an explicit length, since the output has no terminator to stop at.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), "0A3AEA4140A9BA94");

    unsigned char back[8];
    unsigned int backLength = sizeof(back);
    ASSERT_TRUE(S::DecryptString(out, 16, "", back, backLength));
    ASSERT_EQ(backLength, 8u);
    EXPECT_EQ(std::memcmp(back, zero, 8), 0);
    // Lower-case hexadecimal text decrypts the same.
    const unsigned char lower[] = "0a3aea4140a9ba94";
    // Set again before the call because the previous one replaced the room with the number of
    // bytes it wrote.
    backLength = sizeof(back);
    ASSERT_TRUE(S::DecryptString(lower, 16, "0", back, backLength));
    EXPECT_EQ(std::memcmp(back, zero, 8), 0);
}

TEST(StringAndFileProTea, NineBytesRoundTripAsTwoZeroFilledBlocks)
{
    const char key[] = "00112233445566778899AABBCCDDEEFF";
    // One byte more than a block of eight, so the last byte falls into a second block that is
    // filled up with zeros. Two blocks give 16 bytes, or 32 digits.
    const unsigned char data[9] = {'L', 'u', 'm', 'i', 'c', 'o', 'r', '!', 0xFE};
    unsigned char hex[40];
    // '#' is not a hexadecimal digit, so it reveals a write past the 32 digits.
    std::memset(hex, '#', sizeof(hex));
    unsigned int hexLength = sizeof(hex);
    ASSERT_TRUE(S::EncryptString(data, 9, key, hex, hexLength));
    ASSERT_EQ(hexLength, 32u);
    EXPECT_EQ(hex[32], '#') << "no terminator is written";
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_TRUE(std::strchr("0123456789ABCDEF", hex[i])) << i;

    unsigned char plain[16];
    unsigned int plainLength = sizeof(plain);
    ASSERT_TRUE(S::DecryptString(hex, 32, key, plain, plainLength));
    // 16 and not 9: the original length is not kept in the encrypted text, so a caller who needs
    // it must store it separately.
    ASSERT_EQ(plainLength, 16u);
    EXPECT_EQ(std::memcmp(plain, data, 9), 0);
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(plain[i], 0) << i;

    // A different key does not give the data back.
    plainLength = sizeof(plain);
    // Decrypting with another key still returns true. The return value covers arguments and room,
    // not whether the key was the right one.
    ASSERT_TRUE(S::DecryptString(hex, 32, "00112233445566778899AABBCCDDEEFE", plain, plainLength));
    EXPECT_NE(std::memcmp(plain, data, 9), 0);
}

TEST(StringAndFileProTea, KeyTextForms)
{
    // Key texts are compared indirectly: the same block is encrypted under both, and equal output
    // is taken to mean equal key bytes.
    auto cipher = [](const char* key) {
        const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        unsigned char out[16];
        unsigned int n = sizeof(out);
        EXPECT_TRUE(S::EncryptString(data, 8, key, out, n));
        return std::string(reinterpret_cast<char*>(out), n);
    };
    const std::string full = "0123456789abcdef0123456789ABCDEF";
    const struct {
        std::string a, b;
    } same[] = {
        {full, "0123456789ABCDEF0123456789abcdef"}, // either case
        {full, full + "FFFF"},                      // only 32 digits count
        {"0G", "00"},                               // a non-digit counts as 0
        {"A", "0A"},                                // an odd last digit is a byte of its own
        {"12", "12000000000000000000000000000000"}, // missing bytes are 0
    };
    // Two digits make one byte, up to 16 bytes. "A" therefore becomes the byte 0A followed by
    // fifteen zero bytes, the same as "0A".
    for (const auto& row : same)
        EXPECT_EQ(cipher(row.a.c_str()), cipher(row.b.c_str())) << row.a << " / " << row.b;
    // The first digit is the high half of a byte, so 01 and 10 differ. This also shows that the
    // equal results above do not come from a key that is ignored.
    EXPECT_NE(cipher("01"), cipher("10"));
}

TEST(StringAndFileProTea, SizesAndRoom)
{
    const unsigned char data[17] = {};
    unsigned char out[64];
    std::memset(out, '#', sizeof(out));
    unsigned int n = 47; // 17 bytes need three blocks, 48 digits
    EXPECT_FALSE(S::EncryptString(data, 17, "", out, n));
    // A refusal for lack of room leaves both the length and the buffer as they were; the needed
    // size is not reported.
    EXPECT_EQ(n, 47u);
    EXPECT_EQ(out[0], '#');
    // No data needs no room, so a length of 0 is accepted and nothing is written.
    n = 0;
    EXPECT_TRUE(S::EncryptString(data, 0, "", out, n));
    EXPECT_EQ(n, 0u);
    n = 16;
    // The room is sufficient for one block, so it is the null key that makes this fail.
    EXPECT_FALSE(S::EncryptString(data, 8, nullptr, out, n));

    // 35 characters hold two whole blocks of 16 digits. The last three are ignored, which is why
    // they need not be hexadecimal.
    const unsigned char hex[] = "0A3AEA4140A9BA940A3AEA4140A9BA94XYZ";
    n = 15;
    EXPECT_FALSE(S::DecryptString(hex, 35, "", out, n)) << "two blocks need 16 bytes";
    EXPECT_EQ(out[0], '#');
    n = 16;
    EXPECT_TRUE(S::DecryptString(hex, 35, "", out, n));
    EXPECT_EQ(n, 16u);
    // 15 digits do not make a block. That is a success with 0 bytes, so the returned length has to
    // be checked as well.
    n = 5;
    EXPECT_TRUE(S::DecryptString(hex, 15, "", out, n));
    EXPECT_EQ(n, 0u);
}

// The classes overlap, and CheckACP settles the order: plain 7-bit text is valid in both encodings
// but is reported as 65001, UTF-8. 936, GBK, is given only when the text is not UTF-8, and -1 when
// it is neither.
TEST(StringAndFileProText, ClassifiesTexts)
{
    const struct {
        const char* name;
        const char* text;
        bool ascii, utf8, gbk;
        int acp;
    } rows[] = {
        {"empty", "", true, false, false, 65001},
        {"7-bit", "Lumicor 1.0", true, true, true, 65001},
        {"UTF-8 Chinese", kUtf8Zhongwen, false, true, false, 65001},
        {"GBK, even count", kGbkZhongwen, false, false, true, 936},
        {"GBK, odd count", "\xD6\xD0", false, false, true, 936},
        {"GBK with ASCII", "a\xD6\xD0" "b", false, false, true, 936},
        {"lone GBK lead byte", "ab\x81", false, false, false, -1},
        {"bad GBK trail byte", "\xD6\x7F", false, false, false, -1},
        {"0xFF where a lead byte is expected", "\xFF", false, false, false, -1},
        // Also the GBK code of a character, so it counts as GBK.
        {"UTF-8 cut short", "\xE4\xB8", false, false, true, 936},
    };
    // All four functions run on every row, so the table also shows how their answers fit together.
    // The empty text is an example: it is neither UTF-8 nor GBK on its own checks, yet CheckACP
    // still gives 65001.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(S::IsASCII(r.text), r.ascii);
        EXPECT_EQ(S::is_str_utf8(r.text), r.utf8);
        EXPECT_EQ(S::IsGBK(r.text), r.gbk);
        EXPECT_EQ(S::CheckACP(r.text), r.acp);
    }
    // Byte patterns that look like UTF-8 but do not decode.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xF8\x88\x80\x80\x80"})
        EXPECT_FALSE(S::is_str_utf8(bad)) << testing::PrintToString(std::string(bad));
    // Null belongs to no class, unlike the empty text, which counts as ASCII.
    EXPECT_FALSE(S::IsASCII(nullptr));
    EXPECT_FALSE(S::is_str_utf8(nullptr));
    EXPECT_FALSE(S::IsGBK(nullptr));
    EXPECT_EQ(S::CheckACP(nullptr), -1);
}

// The empty text passes both checks, so a caller who needs content must test for it separately. A
// sign is allowed once, at the front, and a digit must follow it; a leading space is refused.
TEST(StringAndFileProText, NumbersAndLetters)
{
    const struct {
        const char* text;
        bool number;
    } numbers[] = {
        {"", true}, {"0", true}, {"-12", true}, {"+7", true}, {"-", false},
        {"+", false}, {"1-2", false}, {"+-1", false}, {"12a", false}, {" 1", false},
    };
    for (const auto& r : numbers) {
        EXPECT_EQ(S::IsNumber(r.text), r.number) << '"' << r.text << '"';
        // The same rows go through the wide overload, so that the two forms cannot drift apart.
        EXPECT_EQ(S::IsNumber(Widen(r.text).c_str()), r.number) << "wide \"" << r.text << '"';
    }
    EXPECT_FALSE(S::IsNumber(static_cast<const char*>(nullptr)));

    // The second text lists extra characters to accept. They are taken literally, so "[]" permits
    // the two brackets and is not a pattern. A null list permits nothing extra.
    const struct {
        const char* text;
        const char* allowed;
        bool letters;
    } letters[] = {
        {"", "", true},          {"AbcXyz", "", true},      {"abc_def", "_", true},
        {"abc_def", "", false},  {"abc def", "_", false},   {"a1", "0123456789", true},
        {"a1", nullptr, false},  {"[a]", "[]", true},
    };
    for (const auto& r : letters) {
        EXPECT_EQ(S::IsLetters(r.text, r.allowed), r.letters) << '"' << r.text << '"';
        // A wide string cannot be built from null, so null is replaced here and passed on as null
        // in the call below. The named string keeps the buffer alive during that call.
        const std::wstring allowed = r.allowed ? Widen(r.allowed) : L"";
        EXPECT_EQ(S::IsLetters(Widen(r.text).c_str(), r.allowed ? allowed.c_str() : nullptr), r.letters)
            << "wide \"" << r.text << '"';
    }
    // Non-ASCII letters are not letters; they pass only when allowed.
    EXPECT_FALSE(S::IsLetters(L"aé", L""));
    EXPECT_TRUE(S::IsLetters(L"aé", L"é"));
    // In the narrow form the letter is two bytes, and both have to be in the allowed list.
    EXPECT_FALSE(S::IsLetters("a\xC3\xA9", ""));
    EXPECT_TRUE(S::IsLetters("a\xC3\xA9", "\xC3\xA9"));
}

// Status 0 means converted, 1 means nothing was written, and 4 marks text reported as not
// surviving the conversion. With 4 the buffer is still written: it is empty for the GBK row and
// holds the converted text for the replacement characters.
TEST(StringAndFileProConvert, WideToNarrow)
{
    const struct {
        const char* name;
        std::wstring text;
        unsigned int codePage;
        int outSize;
        int status;
        std::string out; // "#" when nothing is to be written
    } rows[] = {
        {"UTF-8 (system page)", L"中文", 0xFFFFFFFFu, 7, 0, kUtf8Zhongwen},
        {"UTF-8 (page 0)", L"中文", 0, 7, 0, kUtf8Zhongwen},
        {"UTF-8 (page 65001)", L"中文", 65001, 7, 0, kUtf8Zhongwen},
        {"no room for the terminator", L"中文", 65001, 6, 1, "#"},
        {"GBK", L"中文", 936, 5, 0, kGbkZhongwen},
        {"lost in GBK", L"a😀b", 936, 8, 4, ""},
        {"two replacement characters", L"\uFFFD\uFFFD", 65001, 7, 4, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"unknown page", L"abc", 1252, 8, 1, "#"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The array is larger than the size passed in the row, so a size of 6 tests the check
        // itself: six bytes fit, but the terminator makes seven.
        char out[16] = "#";
        EXPECT_EQ(S::ConvertWChar2Char(r.text.c_str(), out, r.outSize, r.codePage), r.status);
        EXPECT_EQ(std::string(out), r.out);
    }
}

TEST(StringAndFileProConvert, NarrowToWideAndBetweenPages)
{
    wchar_t wide[8] = L"#";
    // The size counts wide characters, not bytes. Two characters and the terminator need 3, so 2
    // is refused and the marker stays.
    EXPECT_EQ(S::ConvertChar2WChar(kUtf8Zhongwen, wide, 2, 65001), 1);
    EXPECT_EQ(std::wstring(wide), L"#");
    EXPECT_EQ(S::ConvertChar2WChar(kUtf8Zhongwen, wide, 3, 0xFFFFFFFFu), 0);
    EXPECT_EQ(std::wstring(wide), L"中文");
    EXPECT_EQ(S::ConvertChar2WChar(kGbkZhongwen, wide, 3, 936), 0);
    EXPECT_EQ(std::wstring(wide), L"中文");
    // Page 1252 is not among the supported pages, so even plain ASCII text is refused.
    EXPECT_EQ(S::ConvertChar2WChar("abc", wide, 8, 1252), 1);

    char out[16] = "#";
    // Four GBK bytes become six in UTF-8, and the terminator makes seven, so 6 is one short.
    EXPECT_FALSE(S::GBK2UTF8(kGbkZhongwen, out, 6));
    EXPECT_STREQ(out, "#");
    ASSERT_TRUE(S::GBK2UTF8(kGbkZhongwen, out, 7));
    EXPECT_STREQ(out, kUtf8Zhongwen);
    // The opposite direction needs 4 + 1 = 5. The refused call leaves the result of the earlier
    // conversion in place.
    EXPECT_FALSE(S::UTF82GBK(kUtf8Zhongwen, out, 4));
    EXPECT_STREQ(out, kUtf8Zhongwen);
    ASSERT_TRUE(S::UTF82GBK(kUtf8Zhongwen, out, 5));
    EXPECT_STREQ(out, kGbkZhongwen);

    // 0xFFFFFFFF stands for the system page, which is treated as UTF-8 here.
    ASSERT_TRUE(S::ConvertACP(kGbkZhongwen, out, sizeof(out), 936, 0xFFFFFFFFu));
    EXPECT_STREQ(out, kUtf8Zhongwen);
    // An unknown source page gives the empty text; an unknown target fails.
    ASSERT_TRUE(S::ConvertACP("abc", out, sizeof(out), 1252, 65001));
    EXPECT_STREQ(out, "");
    std::strcpy(out, "#");
    EXPECT_FALSE(S::ConvertACP("abc", out, sizeof(out), 65001, 1252));
    EXPECT_STREQ(out, "#");
}

// -1 means there is no usable extension, -2 an extension that is not in the list. Only the part
// after the last dot of the file name counts: "archive.tar.gz" is looked up as gz, and a dot in a
// folder name is ignored with either kind of slash.
TEST(StringAndFileProFiles, CheckFileTypeTable)
{
    const struct {
        const char* path;
        int code;
    } rows[] = {
        {"a.jpg", 0},           {"a.JPG", 0},          {"a.jpeg", 0},        {"a.bmp", 1},
        {"a.png", 2},           {"a.gif", 3},          {"a.tga", 4},         {"a.ras", 5},
        {"a.pcx", 6},           {"a.tif", 7},          {"a.TIFF", 7},        {"a.pdf", 100},
        {"a.asf", 200},         {"a.avi", 201},        {"a.mp4", 202},       {"a.wmv", 203},
        {"a.txt", 300},         {"a.doc", 301},        {"a.Docx", 301},      {"a.xls", 302},
        {"a.xlsx", 302},        {"a.rar", 400},        {"a.zip", 400},       {"a.exe", 401},
        {"archive.tar.gz", -2}, {"a.jpgx", -2},        {"a.", -2},           {"noext", -1},
        {"/pics/scan.JPEG", 0}, {"/dir.old/file", -1}, {"C:\\dir.jpg\\file", -1},
        {"a.abcdefghijklmno", -2},  // 15 characters
        {"a.abcdefghijklmnop", -1}, // 16 characters
    };
    // An extension of 15 characters is still looked up and gives -2, while 16 characters are
    // treated like no extension and give -1.
    for (const auto& r : rows) {
        EXPECT_EQ(S::CheckFileType(r.path), r.code) << r.path;
        EXPECT_EQ(S::CheckFileType(Widen(r.path).c_str()), r.code) << "wide " << r.path;
    }
    EXPECT_EQ(S::CheckFileType(static_cast<const char*>(nullptr)), -1);
}

TEST(StringAndFileProFiles, ExtensionName)
{
    // The function takes no size, so the buffer must hold 16 characters: the longest accepted
    // extension, 15, plus the terminator.
    char out[16] = "#";
    EXPECT_EQ(S::GetFileExtensionName("scan.Tiff", out), 0);
    EXPECT_STREQ(out, "tiff");
    EXPECT_EQ(S::GetFileExtensionName("a.b.C", out), 0);
    EXPECT_STREQ(out, "c");
    EXPECT_EQ(S::GetFileExtensionName("/dir.old/file", out), 0);
    // A missing extension is not an error: the result is 0 with an empty text, and the dot in the
    // folder name is not used.
    EXPECT_STREQ(out, "");
    std::strcpy(out, "#");
    // One character above the limit: 3 is returned and the buffer is left alone, not filled with a
    // shortened extension.
    EXPECT_EQ(S::GetFileExtensionName("a.abcdefghijklmnop", out), 3);
    EXPECT_STREQ(out, "#");
    EXPECT_EQ(S::GetFileExtensionName("a.ABCDEFGHIJKLMNO", out), 0);
    EXPECT_STREQ(out, "abcdefghijklmno");

    wchar_t wide[16];
    EXPECT_EQ(S::GetFileExtensionName(L"图片.PNG", wide), 0);
    EXPECT_EQ(std::wstring(wide), L"png");
}

TEST(StringAndFileProFiles, CheckPathMakesTheFolderOfAFile)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(S::CheckPath(dir.str().c_str()));

    // The last part is taken as a file name, so the folders above it are created and the file is
    // not.
    EXPECT_TRUE(S::CheckPath(dir.file("a/b/c/file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
    EXPECT_FALSE(fs::exists(dir.path() / "a/b/c/file.txt"));

    // A trailing separator names the folder itself; backslashes separate too.
    EXPECT_TRUE(S::CheckPath((dir.str() + "/d/e/").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "d/e"));
    EXPECT_TRUE(S::CheckPath((dir.str() + "\\x\\y\\file").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "x/y"));

    EXPECT_TRUE(S::CheckPath((dir.path().wstring() + L"/文件夹/f.jpg").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "文件夹"));

    // A regular file where the folder should be cannot be made a folder.
    testsupport::WriteFileBytes(dir.file("plain"), "x");
    EXPECT_FALSE(S::CheckPath(dir.file("plain/f.jpg").c_str()));
    // The obstacle is also found further up the path, not only directly above the file.
    EXPECT_FALSE(S::CheckPath(dir.file("plain/sub/f.jpg").c_str()));
    // A name without any separator has no folder to make and is reported as a failure.
    EXPECT_FALSE(S::CheckPath("file-without-folder.txt"));
    EXPECT_FALSE(S::CheckPath(""));
    EXPECT_FALSE(S::CheckPath(static_cast<const char*>(nullptr)));
}

TEST(StringAndFileProSplit, PiecesOfNarrowAndWideTexts)
{
    CStringAndFilePro s;
    unsigned int size = 0;
    // Code 2 means that there is no piece at this index, whether nothing has been split yet or the
    // index is past the end.
    EXPECT_EQ(s.GetSplitedString(0, static_cast<char*>(nullptr), size), 2) << "nothing split yet";

    // A delimiter at either end produces an empty piece, so "a,b," has three. The delimiter is
    // matched as a whole: "::" does not split at a single colon. Without a delimiter the text is
    // one piece.
    const struct {
        const char* text;
        const char* delimiter;
        std::vector<std::string> pieces;
    } rows[] = {
        {"a,b,", ",", {"a", "b", ""}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"a,b", "", {"a,b"}},
        {"a,b", nullptr, {"a,b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // An ASSERT, because the loop below reads as many pieces as this count promises.
        ASSERT_EQ(s.SpliteString(r.text, r.delimiter), r.pieces.size());
        const std::wstring delimiter = r.delimiter ? Widen(r.delimiter) : L"";
        ASSERT_EQ(s.SpliteString(Widen(r.text).c_str(), r.delimiter ? delimiter.c_str() : nullptr),
                  r.pieces.size());
        for (unsigned i = 0; i < r.pieces.size(); ++i) {
            char narrow[16];
            size = sizeof(narrow);
            ASSERT_EQ(s.GetSplitedString(i, narrow, size), 0);
            EXPECT_EQ(narrow, r.pieces[i]);
            wchar_t wide[16];
            // For the wide form the size is the number of characters, so sizeof would claim more
            // room than the array has.
            size = 16;
            ASSERT_EQ(s.GetSplitedString(i, wide, size), 0);
            EXPECT_EQ(std::wstring(wide), Widen(r.pieces[i].c_str()));
        }
        size = 16;
        char narrow[16];
        // The index equal to the count is the first one out of range.
        EXPECT_EQ(s.GetSplitedString(static_cast<unsigned>(r.pieces.size()), narrow, size), 2);
    }
}

TEST(StringAndFileProSplit, BufferSizesAndKeptLists)
{
    CStringAndFilePro s;
    ASSERT_EQ(s.SpliteString("alpha;beta", ";"), 2u);
    // The wide split must not replace the narrow list. The different counts, 2 and 3, help to tell
    // the lists apart below.
    ASSERT_EQ(s.SpliteString(L"一;二;三", L";"), 3u);

    unsigned int size = 0;
    // A null buffer asks for the required size: "beta" has four characters, and the terminator
    // makes 5.
    EXPECT_EQ(s.GetSplitedString(1, static_cast<char*>(nullptr), size), 0);
    EXPECT_EQ(size, 5u);
    char small[4] = "#";
    size = 4;
    // 4 leaves no room for the terminator. Code 1 is returned, and neither the buffer nor the size
    // changes.
    EXPECT_EQ(s.GetSplitedString(1, small, size), 1);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(small, "#");

    // The empty text changes nothing; each width keeps its own list.
    EXPECT_EQ(s.SpliteString("", ";"), 0u);
    EXPECT_EQ(s.SpliteString(static_cast<const char*>(nullptr), ";"), 0u);
    char piece[8];
    size = sizeof(piece);
    // The narrow pieces from the first split are still there after the wide split and the two
    // calls that returned 0.
    ASSERT_EQ(s.GetSplitedString(1, piece, size), 0);
    EXPECT_STREQ(piece, "beta");
    wchar_t wide[4];
    size = 4;
    ASSERT_EQ(s.GetSplitedString(2, wide, size), 0);
    EXPECT_EQ(std::wstring(wide), L"三");
}

TEST(StringAndFileProSplit, CopiesOwnTheirPieces)
{
    auto piece = [](CStringAndFilePro& s, unsigned index) {
        char buffer[16] = "";
        unsigned int size = sizeof(buffer);
        // Failure becomes a text of its own, so that it cannot be confused with an empty piece.
        return s.GetSplitedString(index, buffer, size) == 0 ? std::string(buffer) : std::string("<none>");
    };
    // Held by pointer so that the original can be destroyed while its copies are still in use.
    auto original = std::make_unique<CStringAndFilePro>();
    original->SpliteString("x,y", ",");

    CStringAndFilePro copied(*original);
    CStringAndFilePro assigned;
    // Gives the target a list of its own, which the assignment has to release and replace.
    assigned.SpliteString("old", ",");
    assigned = *original;
    CStringAndFilePro empty;
    // Copies an object that has never been split, so there are no lists to duplicate.
    CStringAndFilePro fromEmpty(empty);
    CStringAndFilePro& alias = assigned;
    // Self-assignment through a reference; releasing the target's list before copying would lose
    // the pieces checked below.
    assigned = alias;

    // Three pieces instead of two, so index 2 exists only in the original and shows whether a copy
    // shares its list.
    original->SpliteString("p,q,r", ",");
    EXPECT_EQ(piece(*original, 2), "r");
    EXPECT_EQ(piece(copied, 1), "y");
    EXPECT_EQ(piece(assigned, 1), "y");
    EXPECT_EQ(piece(assigned, 2), "<none>");
    EXPECT_EQ(piece(fromEmpty, 0), "<none>");

    // Each object frees only its own lists (a shared block would be freed twice).
    original.reset();
    EXPECT_EQ(piece(copied, 0), "x");
    // Assigning an object without lists must also clear what the target held before.
    assigned = CStringAndFilePro();
    EXPECT_EQ(piece(assigned, 0), "<none>");
}
