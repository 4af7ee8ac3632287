/*
 * Checks CBrandInfo from two sides: files made by the make_branding tool must load back as they
 * were written, and files assembled byte by byte here must give just the fields the reader could
 * still get. The byte helpers build a header followed by items of tag, length and contents, so a
 * test can cut or falsify a file at a chosen place. The damage tests run Load on such a file with
 * standard error captured and compare fields, result and message. The last test calls DecodeText
 * directly, without a file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <QBuffer>
#include <QImage>

#include "app/BrandInfo.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Widens byte by byte, which is right for ASCII paths only; a UTF-8 character would become several
// wrong ones.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Encoded in memory, so the bytes can be put into an item or cut short before they reach a file.
std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// 40 x 30, opaque blue with a fully transparent top-left corner.
QImage SplashWithAlpha()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    // The clear corner covers x and y from 0 to 4, so a test can probe (1, 1) for transparency and
    // (20, 20) for blue.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 0));
    return image;
}

// Lowest byte first, whatever the machine's own order: 1000 gives E8 03 00 00.
std::string U32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The file's pieces, written here independently of the program's writer so
// that damaged files can be made.
std::string Header(std::uint16_t version = 1)
{
    return std::string("LBRD") + static_cast<char>(version & 0xFF) + static_cast<char>(version >> 8);
}

// One tag byte, four length bytes, then the contents, so an item is 5 bytes longer than what it
// holds: three letters make 8 bytes.
std::string Item(std::uint8_t tag, const std::string& bytes)
{
    return static_cast<char>(tag) + U32(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

// Standard error of one call.
template <typename F>
std::string Stderr(F&& f)
{
    // The capture is global to the process and cannot be nested, so f must not call Stderr itself.
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// Lines the program wrote; the PNG library may add its own.
int Lines(const std::string& text)
{
    int n = 0;
    // The step of one after a match keeps find from returning the same place for ever.
    for (size_t at = 0; (at = text.find("Lumicor:", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

} // namespace

TEST(BrandInfo, ReadsWhatTheWriterWrote)
{
    // Without the tool each case would fail with a misleading exit code, so the test ends here
    // instead.
    ASSERT_TRUE(testsupport::ToolBuilt("make_branding"));
    TempDir dir;
    ASSERT_TRUE(Solid(129, 55, QColor(200, 30, 40)).save(QString::fromStdString(dir.file("logo.png"))));
    ASSERT_TRUE(SplashWithAlpha().save(QString::fromStdString(dir.file("splash.png"))));
    const std::string out = dir.file("data.dat");
    // The single quotes keep the shell from splitting a path that contains spaces.
    const std::string logo = " --logo '" + dir.file("logo.png") + "'";
    const std::string splash = " --splash '" + dir.file("splash.png") + "'";

    struct Case {
        const char* name;
        std::string args;
        bool logo, splash, visible;
        const char* link;
        const char* line;
    } cases[] = {
        {"everything", logo + splash + " --link https://example.com/a?b=1 --copyright '版权所有 © 2026'", true, true,
         true, "https://example.com/a?b=1", "版权所有 © 2026"},
        {"logo and link alone", logo + " --link http://example.com", true, false, true, "http://example.com", ""},
        {"hidden line", " --copyright 'seen nowhere' --hidden", false, false, false, "", "seen nowhere"},
        {"nothing but the flag", "", false, false, true, "", ""},
    };
    for (const Case& c : cases) {
        // The cases share one output path, so a failed run must end the test; otherwise Load would
        // read the previous case's file and blame the wrong step.
        ASSERT_EQ(testsupport::RunTool("make_branding", "--out '" + out + "'" + c.args).exitCode, 0) << c.name;
        CBrandInfo brand;
        EXPECT_EQ(brand.Load(W(out)), 0) << c.name;
        EXPECT_EQ(brand.logo.isNull(), !c.logo) << c.name;
        if (c.logo) {
            EXPECT_EQ(brand.logo.size(), QSize(129, 55));
            // PNG loses nothing, so the colour can be compared exactly.
            EXPECT_EQ(brand.logo.pixelColor(60, 20), QColor(200, 30, 40));
        }
        EXPECT_EQ(brand.splash.isNull(), !c.splash) << c.name;
        if (c.splash) {
            EXPECT_TRUE(brand.splash.hasAlphaChannel());
            // Both probes matter: the corner shows that transparency survived, the middle that the
            // opaque part kept its colour.
            EXPECT_EQ(brand.splash.pixelColor(1, 1).alpha(), 0);
            EXPECT_EQ(brand.splash.pixelColor(20, 20), QColor(0, 0, 255));
        }
        EXPECT_EQ(brand.copyrightVisible, c.visible) << c.name;
        EXPECT_EQ(brand.link, QString::fromUtf8(c.link)) << c.name;
        EXPECT_EQ(brand.copyrightLine, QString::fromUtf8(c.line)) << c.name;
    }
}

TEST(BrandInfo, WriterRefusesWhatTheReaderWouldNotTake)
{
    TempDir dir;
    WriteFileBytes(dir.file("not.png"), "GIF89a not a png");
    const std::string out = " --out '" + dir.file("data.dat") + "'";
    // Four refusals: a logo whose contents are no PNG, a link that is not http or https, a text of
    // 300 bytes where 255 is the most, and a call without --out.
    for (const std::string& args : {out + " --logo '" + dir.file("not.png") + "'", out + " --link file:///etc/passwd",
                                    out + " --copyright " + std::string(300, 'x'), std::string("--logo x.png")}) {
        EXPECT_EQ(testsupport::RunTool("make_branding", args).exitCode, 2) << args;
    }
}

TEST(BrandInfo, AMissingFileIsMinusOneWithItsPathOnStandardError)
{
    TempDir dir;
    const std::string path = dir.file("data.dat");
    CBrandInfo brand;
    // Starts at 0 so that the -1 expected below can only come from Load.
    int result = 0;
    const std::string err = Stderr([&] { result = brand.Load(W(path)); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(Lines(err), 1);
    EXPECT_TRUE(brand.copyrightVisible);
    EXPECT_TRUE(brand.logo.isNull());

    EXPECT_EQ(brand.Load(L""), -1);
}

TEST(BrandInfo, DamagedFilesKeepWhatCameBeforeTheFault)
{
    const std::string logo = Item(1, Png(Solid(10, 8, Qt::green)));
    const std::string link = Item(2, "https://example.org");
    const std::string splash = Item(3, Png(SplashWithAlpha()));
    const std::string hidden = Item(4, std::string(1, '\0'));
    const std::string line = Item(5, "Brenholt");

    // Three kinds of damage are told apart. A bad header gives nothing at all. An item that runs
    // past the end stops the reading, and the items before it stay. A complete item with bad
    // contents is dropped alone, because its length still leads to the next: after the 300-byte
    // text the link is read. The cut in the splash leaves 40 bytes of its item, 5 of them tag and
    // length and 35 of the picture.
    struct Case {
        const char* name;
        std::string bytes;
        bool logo, splash, visible;
        const char* link;
        const char* line;
        const char* fault;  // nullptr: no line on standard error
    } cases[] = {
        {"whole", Header() + logo + link + splash + hidden + line, true, true, false, "https://example.org",
         "Brenholt", nullptr},
        {"unknown tag skipped", Header() + Item(9, "later") + link, false, false, true, "https://example.org", "",
         nullptr},
        {"cut in the splash picture", (Header() + logo + link + splash).substr(0, (Header() + logo + link).size() + 40),
         true, false, true, "https://example.org", "", "runs past the end"},
        {"cut in an item header", Header() + logo + std::string(1, '\x05') + U32(3).substr(0, 2), true, false, true,
         "", "", "runs past the end"},
        {"length past the end", Header() + link + '\x05' + U32(1000) + "short", false, false, true,
         "https://example.org", "", "runs past the end"},
        {"length 0xFFFFFFFF", Header() + link + '\x01' + U32(0xFFFFFFFF) + "x", false, false, true,
         "https://example.org", "", "runs past the end"},
        {"bad magic", "LBRX" + Header().substr(4) + logo + link, false, false, true, "", "", "not a branding file"},
        {"bad version", Header(2) + logo + link, false, false, true, "", "", "version 2"},
        {"only part of the header", "LBR", false, false, true, "", "", "not a branding file"},
        {"300-byte text", Header() + Item(5, std::string(300, 'c')) + link, false, false, true,
         "https://example.org", "", "over 255 bytes"},
        {"text not UTF-8", Header() + Item(5, "\xff\xfe") + hidden, false, false, false, "", "", "not UTF-8"},
        {"logo that is no PNG", Header() + Item(1, "GIF89a....") + line, false, false, true, "", "Brenholt",
         "not a PNG"},
        {"PNG cut short", Header() + Item(3, Png(SplashWithAlpha()).substr(0, 60)) + line, false, false, true, "",
         "Brenholt", "picture item 3"},
        {"picture over 4096", Header() + Item(3, Png(Solid(4097, 1, Qt::red))) + line, false, false, true, "",
         "Brenholt", "4097 x 1"},
        {"file: link", Header() + Item(2, "file:///etc/passwd") + line, false, false, true, "", "Brenholt",
         "not http or https"},
        {"flag of two bytes", Header() + Item(4, std::string(2, '\0')) + line, false, false, true, "", "Brenholt",
         "flag of 2 bytes"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("data.dat");
        WriteFileBytes(path, c.bytes);
        CBrandInfo brand;
        // Starts at -1 so that the 0 below must come from Load; a damaged file still counts as
        // loaded, and -1 is left for one that cannot be read.
        int result = -1;
        const std::string err = Stderr([&] { result = brand.Load(W(path)); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(brand.logo.isNull(), !c.logo) << c.name;
        EXPECT_EQ(brand.splash.isNull(), !c.splash) << c.name;
        EXPECT_EQ(brand.copyrightVisible, c.visible) << c.name;
        EXPECT_EQ(brand.link, QString::fromUtf8(c.link)) << c.name;
        EXPECT_EQ(brand.copyrightLine, QString::fromUtf8(c.line)) << c.name;
        if (c.fault) {
            // Exactly one line for each fault, so a dropped item must not set off further
            // messages.
            EXPECT_EQ(Lines(err), 1) << c.name << ": " << err;
            EXPECT_NE(err.find(c.fault), std::string::npos) << c.name << ": " << err;
            EXPECT_NE(err.find(path), std::string::npos) << c.name;
        } else {
            // An unknown tag is no fault and must pass in silence, as a whole file does.
            EXPECT_EQ(err, "") << c.name;
        }
    }
}

TEST(BrandInfo, AFileOverSixteenMebibytesGivesNothing)
{
    constexpr size_t kLimit = 16 * 1024 * 1024;
    // The header takes 6 bytes and the link item 5 + 19, so head is 30 bytes. The filler's own tag
    // and length take 5 more, which leaves 16777216 - 35 = 16777181 filler bytes for a file
    // exactly at the limit.
    const std::string head = Header() + Item(2, "https://example.org");
    // Filled to the size with an item of a tag the reader skips.
    auto sized = [&](size_t total) { return head + Item(9, std::string(total - head.size() - 5, 'z')); };
    TempDir dir;
    const std::string path = dir.file("data.dat");

    // One byte over the limit loses even the link at the front, though its item is whole; the
    // result stays 0.
    WriteFileBytes(path, sized(kLimit + 1));
    CBrandInfo over;
    const std::string err = Stderr([&] { EXPECT_EQ(over.Load(W(path)), 0); });
    EXPECT_TRUE(over.link.isEmpty());
    EXPECT_NE(err.find("larger than"), std::string::npos) << err;

    // Exactly at the limit the file loads without a message, which pins the comparison to "larger
    // than".
    WriteFileBytes(path, sized(kLimit));
    CBrandInfo atLimit;
    EXPECT_EQ(Stderr([&] { atLimit.Load(W(path)); }), "");
    EXPECT_EQ(atLimit.link, QStringLiteral("https://example.org"));
}

TEST(BrandInfo, DecodeTextChecksTheLengthAgainstTheBytesLeft)
{
    // next is where reading goes on: pos + 4 + length, so "plain" gives 2 + 4 + 3 = 9. A text that
    // is too long or not UTF-8 is refused but still gives that position, letting the caller skip
    // it: 256 bytes from 0 lead to 260. When the length or the text does not fit into the bytes
    // left, there is no next position and the answer is -1.
    struct Case {
        const char* name;
        std::string contents;
        qsizetype pos;
        qsizetype next;
        std::optional<std::string> text;  // nothing: refused
    } cases[] = {
        {"plain", "xx" + U32(3) + "abc" + "tail", 2, 9, "abc"},
        {"empty", U32(0), 0, 4, ""},
        {"255 bytes", U32(255) + std::string(255, 'a'), 0, 259, std::string(255, 'a')},
        {"256 bytes refused, skipped", U32(256) + std::string(256, 'a'), 0, 260, std::nullopt},
        {"one byte short", U32(4) + "abc", 0, -1, std::nullopt},
        {"no room for the length", "ab", 0, -1, std::nullopt},
        {"position past the end", U32(0), 9, -1, std::nullopt},
        {"0xFFFFFFFF", U32(0xFFFFFFFF) + "abc", 0, -1, std::nullopt},
        {"UTF-8", U32(6) + "版权", 0, 10, "版权"},
        {"cut UTF-8", U32(2) + "\xe7\x89", 0, 6, std::nullopt},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a refusal passes only if DecodeText clears the old value.
        std::optional<QString> out = QStringLiteral("old");
        EXPECT_EQ(CBrandInfo::DecodeText(QByteArray::fromStdString(c.contents), c.pos, out), c.next) << c.name;
        // Must end the test on a mismatch, since *out below may be read only when it holds a
        // value.
        ASSERT_EQ(out.has_value(), c.text.has_value()) << c.name;
        if (c.text) {
            EXPECT_EQ(*out, QString::fromStdString(*c.text)) << c.name;
        }
    }
}
