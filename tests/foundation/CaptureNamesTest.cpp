/*
 * Checks how capture file names, temporary page names, image extensions, watermark text and
 * folders are worked out, mostly from the fields of a SettingsRecord. Where a result holds the
 * date or time, the test fixes the clock first, so the whole string can be compared. Typed names
 * come from a prompt callback that a test installs for one scope and that records each request.
 * Paths are built as narrow UTF-8 strings for std::filesystem and widened for the functions under
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "SettingsEnv.h"
#include "foundation/CaptureNames.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "support/ClockScope.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::ClockScope;
using testsupport::WriteFileBytes;

namespace {

std::wstring W(const std::string& s)
{
    return platform::Utf8ToWide(s);
}

// 2024-03-07 09:05:04, a Thursday.
platform::LocalTime At(int ms = 250)
{
    // The last value is the weekday counted from Sunday as 0, so 4 agrees with Thursday; the value
    // before it is the milliseconds.
    return platform::LocalTime{2024, 3, 7, 9, 5, 4, ms, 4};
}

// Answers the free-name prompt and records what it was asked.
class PromptScope {
public:
    PromptScope(bool confirm, std::wstring name)
    {
        // The callback keeps a pointer to this object but its own copies of confirm and name. A
        // PromptScope must therefore stay at one address while it is installed; a copy would leave
        // the requests going to the first object.
        SetFreeNamePrompt([this, confirm, name](const FreeNameRequest& r, std::wstring& out) {
            asked.push_back(r);
            // The name is handed over even when confirm is false, so a refusal has to be
            // recognised by the return value and not by an empty name.
            out = name;
            return confirm;
        });
    }
    // Installing an empty function takes the callback away before the asked list is destroyed, and
    // leaves no prompt behind for the next case.
    ~PromptScope() { SetFreeNamePrompt({}); }
    std::vector<FreeNameRequest> asked;
};

} // namespace

// Type 0 joins the prefix and the index, padded to at least five digits: 7 gives IMG00007, while
// 123456 keeps all six digits. Type 1 uses the clock down to the second, and type 2 uses the typed
// name. A refused prompt or an unknown type gives an empty name.
TEST(CaptureNames, NameForEveryNamingType)
{
    testsupport::TempDir dir;
    ClockScope clock(At());
    const std::string folder = dir.file("captures/20240307");
    SettingsRecord s;
    s.CurrentFolder = W(folder);
    s.PREFIX = L"IMG";
    s.Language = 2;

    const struct {
        int type;
        int index;
        bool confirm;
        std::string expected;   // empty: no name
    } cases[] = {
        {0, 7, true, folder + "/IMG00007"},
        {0, 123456, true, folder + "/IMG123456"},
        {1, 7, true, folder + "/20240307090504"},
        {2, 7, true, folder + "/page"},
        {2, 7, false, ""},
        {3, 7, true, ""},
        {-1, 7, true, ""},
    };
    for (const auto& c : cases) {
        // The tree is removed before each case; otherwise a folder left by an earlier one would
        // hide whether this call made it.
        fs::remove_all(dir.file("captures"));
        PromptScope prompt(c.confirm, L"page");
        s.TypeofImageName = c.type;
        s.INDEX = c.index;
        EXPECT_EQ(MakeCaptureFileName(s), W(c.expected)) << "type " << c.type;
        // Making a name must not advance the index.
        EXPECT_EQ(s.INDEX, c.index);
        EXPECT_EQ(fs::is_directory(folder), !c.expected.empty()) << "the folder is made only for a name";
        EXPECT_EQ(prompt.asked.size(), c.type == 2 ? 1u : 0u);
    }
}

TEST(CaptureNames, TypedNameIsAskedWithTheSavedExtension)
{
    testsupport::TempDir dir;
    SettingsRecord s;
    s.CurrentFolder = W(dir.str());
    s.TypeofImageName = 2;
    s.Language = 1;
    // Format 6 is one whose saved extension is lower case, so the prompt's "tga" shows that it
    // gets the saved spelling and not the listed "TGA".
    s.IMG_FORMAT = 6;
    {
        PromptScope prompt(true, L"x");
        MakeCaptureFileName(s);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].language, 1);
        EXPECT_EQ(prompt.asked[0].folder, W(dir.str()));
        EXPECT_EQ(prompt.asked[0].extension, L"tga");
        // An extension passed by the caller takes the place of the one derived from IMG_FORMAT.
        MakeCaptureFileName(s, L"pdf");
        EXPECT_EQ(prompt.asked[1].extension, L"pdf");
    }
    // Without a prompt installed the name is refused.
    EXPECT_EQ(MakeCaptureFileName(s), L"");
}

// The listed extension is empty for an unknown format, while the saved one falls back on the
// colour: format 9 saves as TIF with colour 2 and as JPG with colour 0. Format 0 follows the same
// colour rule, but format 2 stays JPG even with colour 2.
TEST(CaptureNames, Extensions)
{
    const struct {
        int format;
        int color;
        const wchar_t* listed;
        const wchar_t* saved;
    } cases[] = {
        {0, 0, L"JPG", L"JPG"}, {0, 1, L"JPG", L"JPG"}, {0, 2, L"TIF", L"TIF"}, {0, 3, L"JPG", L"JPG"},
        {1, 0, L"BMP", L"BMP"}, {2, 2, L"JPG", L"JPG"}, {3, 0, L"PNG", L"PNG"}, {4, 0, L"TIF", L"TIF"},
        {5, 0, L"GIF", L"GIF"}, {6, 0, L"TGA", L"tga"}, {7, 0, L"RAS", L"ras"}, {8, 0, L"ZEI", L"zei"},
        {9, 0, L"", L"JPG"},    {9, 2, L"", L"TIF"},    {-1, 0, L"", L"JPG"},
    };
    for (const auto& c : cases) {
        SettingsRecord s;
        s.IMG_FORMAT = c.format;
        s.COLOR = c.color;
        EXPECT_EQ(FormatExtension(s), c.listed) << c.format << "/" << c.color;
        EXPECT_EQ(SavedImageExtension(s), c.saved) << c.format << "/" << c.color;
    }
}

TEST(CaptureNames, TemporaryPageNamesNeverRepeat)
{
    testsupport::TempDir dir;
    ClockScope clock(At(250));
    SettingsRecord s;
    s.CurrentFolder = W(dir.file("day"));

    const std::wstring first = MakeTempPageName(s);
    const std::wstring second = MakeTempPageName(s);  // same millisecond, even
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(dir.file("day")));
    // The stem is the folder, "Tmp", seventeen digits of date and time down to the millisecond,
    // and a hyphen. What follows is a number, which is what keeps names from the same millisecond
    // apart.
    const std::wstring stem = W(dir.file("day/Tmp20240307090504250-"));
    ASSERT_EQ(first.compare(0, stem.size(), stem), 0) << platform::WideToUtf8(first);
    ASSERT_EQ(second.compare(0, stem.size(), stem), 0);

    // Names that files already use (with an extension or the saver's "_00") are stepped over.
    const unsigned next = std::stoul(second.substr(stem.size())) + 1;
    // If the second name ended in 5, next is 6. The files below then occupy 6 and 7, and the one
    // ending in 89 must not block 8, so the next name has to end in 8.
    const std::string base = dir.file("day/Tmp20240307090504250-");
    WriteFileBytes(base + std::to_string(next) + ".JPG", "");
    WriteFileBytes(base + std::to_string(next + 1) + "_00.JPG", "");
    WriteFileBytes(base + std::to_string(next + 2) + "9.JPG", "");  // a longer number is another name
    EXPECT_EQ(MakeTempPageName(s), W(base + std::to_string(next + 2)));
}

// The date appears only when DateMark is on and the preview is off; the custom text and the code
// do not depend on the preview. The code is led in by a space and a colon, and after custom text
// one more space comes before them.
TEST(CaptureNames, WatermarkText)
{
    ClockScope clock(At());
    const std::wstring date = L"2024年03月07日09:05:04";
    const struct {
        int dateMark, preview, custom, verification;
        std::wstring expected;  // "#" stands for the eight-character code
    } cases[] = {
        {1, 0, 1, 1, date + L" Line1\r\nLine2  :#"},
        {1, 0, 0, 0, date},
        {1, 1, 0, 0, L""},
        {0, 0, 1, 0, L"Line1\r\nLine2"},
        {0, 0, 0, 1, L" :#"},
        {1, 1, 0, 1, L" :#"},
        {0, 0, 0, 0, L""},
    };
    for (const auto& c : cases) {
        SettingsRecord s;
        s.DateMark = c.dateMark;
        s.WaterMarkPreview = c.preview;
        s.Custom = c.custom;
        s.Verification = c.verification;
        s.WaterMarkName = L"Line1\r\nLine2";
        PrepareWaterMarkText(s);

        // The date text, the time and the code are filled in for every case, even when no mark is
        // switched on and the final text is empty.
        EXPECT_EQ(s.WaterMarkDateText, date);
        EXPECT_EQ(s.WaterMarkTime.year, 2024);
        EXPECT_EQ(s.WaterMarkTime.second, 4);
        ASSERT_EQ(s.WaterMarkCode.size(), 8u);
        for (wchar_t ch : s.WaterMarkCode)
            EXPECT_TRUE((ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9'));
        // The code is not known beforehand, so the generated one is put in place of "#" before
        // comparing.
        std::wstring expected = c.expected;
        if (auto pos = expected.find(L'#'); pos != std::wstring::npos)
            expected.replace(pos, 1, s.WaterMarkCode);
        EXPECT_EQ(s.WaterMarkText, expected);
    }
}

TEST(CaptureNames, DefaultImageFolderAndItsFallbacks)
{
    {
        SettingsEnv env;
        EXPECT_EQ(GetDefaultImageFolder(), W(env.pictures()));
        EXPECT_TRUE(fs::is_directory(env.pictures()));
    }
    {
        // No pictures folder can be made: the common data folder takes it.
        SettingsEnv env;
        // A plain file occupying the path makes it impossible to create a folder of that name.
        WriteFileBytes(env.file("Pictures"), "a file, not a folder");
        EXPECT_EQ(GetDefaultImageFolder(), W(env.file("data/Pagewright")));
        EXPECT_TRUE(fs::is_directory(env.file("data/Pagewright")));
    }
    {
        // "Pagewright" cannot be made there either: the common data folder itself.
        SettingsEnv env;
        WriteFileBytes(env.file("Pictures"), "");
        // The data folder is made first because the file that blocks "Pagewright" goes inside it,
        // and because it is itself the expected result.
        fs::create_directories(env.file("data"));
        WriteFileBytes(env.file("data/Pagewright"), "");
        EXPECT_EQ(GetDefaultImageFolder(), W(env.file("data")));
    }
}

TEST(CaptureNames, FolderHelpers)
{
    testsupport::TempDir dir;
    char before[4096];
    // The working directory is noted before any helper runs and compared at the end, since a
    // change would affect relative paths in the whole process.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    EXPECT_TRUE(PathExists(W(dir.str())));
    EXPECT_TRUE(PathExists(W(dir.str() + "/")));
    EXPECT_TRUE(PathExists(W(dir.str() + "\\")));
    EXPECT_FALSE(PathExists(W(dir.file("none"))));
    // The file "notes" would match "n*" if the path were treated as a pattern, so the check below
    // has something to find by mistake.
    WriteFileBytes(dir.file("notes"), "");
    EXPECT_FALSE(PathExists(W(dir.file("n*")))) << "no pattern matching";
    EXPECT_FALSE(PathExists(L""));

    EXPECT_TRUE(CreateFolderTree(W(dir.file("a/b/c/"))));
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    // A tree that already exists counts as success.
    EXPECT_TRUE(CreateFolderTree(W(dir.file("a/b/c"))));

    EXPECT_TRUE(CreateParentFolder(W(dir.file("x/y/file.jpg"))));
    EXPECT_TRUE(fs::is_directory(dir.file("x/y")));
    EXPECT_FALSE(fs::exists(dir.file("x/y/file.jpg")));
    // A bare name has no folder part, so there is nothing to make and the call succeeds.
    EXPECT_TRUE(CreateParentFolder(L"bare-name"));

    WriteFileBytes(dir.file("plain"), "");
    // "plain" is a file, so no folder can be made beneath it, and both helpers must report that.
    EXPECT_FALSE(CreateParentFolder(W(dir.file("plain/sub/file.jpg"))));
    EXPECT_FALSE(CreateFolderTree(W(dir.file("plain/sub"))));

    // A path far beyond the old 257-character limit works the same way.
    std::string deep = dir.str();
    for (int i = 0; i < 30; ++i)
        deep += "/level" + std::to_string(i);
    EXPECT_TRUE(CreateFolderTree(W(deep)));
    EXPECT_TRUE(CreateParentFolder(W(deep + "/more/file")));
    EXPECT_TRUE(PathExists(W(deep + "/more")));

    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the current directory is never changed";
}
