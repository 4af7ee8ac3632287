/*
 * Checks an INI store that edits text line by line, so that whatever it does not understand
 * survives a rewrite. Some tests work in memory, where Parse and Set change the lines and Get and
 * Text show the result. Others work on files in a temporary folder, through Load and Save or
 * through ReadIniValue and WriteIniValue, which handle a single key per call. The failure cases
 * also check that what was on disk before is still there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/IniFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using platform::IniFile;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Mixes a comment, a line without an equals sign and a blank line with real keys, so dropping or
// moving any of them shows in the full text comparison.
const char* const kFixture =
    "; written by hand\n"
    "[Image]\n"
    "xdpi = 300\n"
    "junk line without equals\n"
    "\n"
    "[Other Program]\n"
    "Colour=blue\n"
    "[FILE]\n"
    "PREFIX=IMG\n";

} // namespace

TEST(IniFile, KeepsUnknownLinesAndPlacesNewKeysAtTheEndOfTheirSection)
{
    IniFile ini;
    ini.Parse(kFixture);
    EXPECT_EQ(ini.Get(L"IMAGE", L"XDPI"), L"300");
    EXPECT_EQ(ini.Get(L"other program", L"COLOUR"), L"blue");

    EXPECT_TRUE(ini.Set(L"IMAGE", L"XDPI", L"200"));  // replaced where it stands
    EXPECT_TRUE(ini.Set(L"IMAGE", L"YDPI", L"150"));  // after the section's last line, before the blank
    EXPECT_TRUE(ini.Set(L"file", L"INDEX", L"3"));    // existing section found by any case
    EXPECT_TRUE(ini.Set(L"VIDEO", L"fps", L"15"));    // new section at the end of the file
    // A replaced key takes the caller's spelling and loses the blanks around the equals sign, so
    // "xdpi = 300" becomes "XDPI=200". Sections keep the spelling they had in the file.
    EXPECT_EQ(ini.Text(),
              "; written by hand\n"
              "[Image]\n"
              "XDPI=200\n"
              "junk line without equals\n"
              "YDPI=150\n"
              "\n"
              "[Other Program]\n"
              "Colour=blue\n"
              "[FILE]\n"
              "PREFIX=IMG\n"
              "INDEX=3\n"
              "[VIDEO]\n"
              "fps=15\n");
}

TEST(IniFile, ValuesLoseBlanksAndOnePairOfQuotes)
{
    IniFile ini;
    ini.Parse("[S]\n"
              "a=  padded\t \n"
              "b=\"quoted\"\n"
              "c=\"\"twice\"\"\n"
              "d=\"unbalanced\n"
              "e='single'\n"
              "f=\"mixed'\n"
              "g=\n"
              "h=x=y\n"
              "a=second copy\n"
              "; i=commented\n"
              "[S]\n"
              "j=in a repeated section\n");
    // The first match wins: a stays "padded", and j is not found because only the first [S] is
    // searched. The split is at the first equals sign, so h gives "x=y". Quotes go only as a
    // matching outer pair, and only once.
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"a", L"padded"},     {L"b", L"quoted"},     {L"c", L"\"twice\""}, {L"d", L"\"unbalanced"},
        {L"e", L"single"},     {L"f", L"\"mixed'"},   {L"g", L""},          {L"h", L"x=y"},
        {L"i", L""},           {L"j", L""},           {L"missing", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.Get(L"s", c.key), c.value) << "key " << c.key;
    EXPECT_EQ(ini.Get(L"nosection", L"a"), L"");
}

TEST(IniFile, EveryValueReadsBackAsSet)
{
    // Quotes are added only where reading would otherwise strip something: a blank at either end,
    // or a matching outer pair. An opening quote without a partner and a lone quote character lose
    // nothing on reading, so they are stored bare.
    const struct {
        const wchar_t* value;
        const char* line;  // as stored
    } cases[] = {
        {L" Scan ", "k=\" Scan \""},
        {L"\tlead", "k=\"\tlead\""},
        {L"trail ", "k=\"trail \""},
        {L"\"quoted\"", "k=\"\"quoted\"\""},
        {L"'single'", "k=\"'single'\""},
        {L"\"\"", "k=\"\"\"\""},
        {L"\"open", "k=\"open"},
        {L"say \"hi\" now", "k=say \"hi\" now"},
        {L"\"", "k=\""},
        {L"/home/u/Pictures/Pagewright", "k=/home/u/Pictures/Pagewright"},
        {L"", "k="},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ASSERT_TRUE(ini.Set(L"S", L"k", c.value));
        EXPECT_EQ(ini.Text(), std::string("[S]\n") + c.line + "\n");
        IniFile back;
        back.Parse(ini.Text());
        EXPECT_EQ(back.Get(L"S", L"k"), c.value) << c.line;
    }
}

TEST(IniFile, StrayCarriageReturnsSurviveSaves)
{
    TempDir dir;
    const std::string path = dir.file("mixed.ini");
    // The line x=1 ends in three carriage returns and a newline, the header in a plain newline.
    // Repeated rounds show that a save neither adds nor trims any of them.
    const std::string text = "[A]\nx=1\r\r\r\ny=2\r\nz=3\r\n";
    WriteFileBytes(path, text);
    for (int save = 0; save < 3; ++save) {
        IniFile ini;
        ASSERT_TRUE(ini.Load(path));
        ASSERT_TRUE(ini.Save(path));
    }
    EXPECT_EQ(ReadFileBytes(path), text);
    // A changed key keeps its own line end; a new one takes the first line's.
    ASSERT_TRUE(platform::WriteIniValue(path, L"A", L"y", L"two"));
    ASSERT_TRUE(platform::WriteIniValue(path, L"A", L"n", L"new"));
    EXPECT_EQ(ReadFileBytes(path), "[A]\nx=1\r\r\r\ny=two\r\nz=3\r\nn=new\n");
}

TEST(IniFile, ReadsAtMost259Characters)
{
    IniFile ini;
    // The limit counts characters, not bytes: this one takes three bytes in UTF-8. Set accepts all
    // 300 and Get returns the first 259.
    ASSERT_TRUE(ini.Set(L"S", L"long", std::wstring(300, L'字')));
    EXPECT_EQ(ini.Get(L"S", L"long"), std::wstring(259, L'字'));
}

TEST(IniFile, RefusesWritesThatWouldBreakTheFile)
{
    IniFile ini;
    ini.Parse("[S]\nk=v\n");
    // These would not read back as written: a line break starts another line, an equals sign in
    // the key moves the split, and a leading bracket or semicolon turns the key into a section or
    // a comment.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } refused[] = {
        {L"S", L"k", L"two\nlines"}, {L"S", L"k", L"cr\ronly"}, {L"S", L"", L"v"},    {L"", L"k", L"v"},
        {L"S", L"a=b", L"v"},        {L"S]", L"k", L"v"},       {L"S", L"[k", L"v"},  {L"S", L";k", L"v"},
        {L"S\n", L"k", L"v"},        {L"S", L"  ", L"v"},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(ini.Set(r.section, r.key, r.value)) << r.section << "/" << r.key;
    EXPECT_EQ(ini.Text(), "[S]\nk=v\n");
}

TEST(IniFile, KeepsLineEndsAndByteOrderMark)
{
    TempDir dir;
    const std::string path = dir.file("win.ini");
    WriteFileBytes(path, "\xEF\xBB\xBF[A]\r\nk=v\r\n");
    // The byte order mark must not hide the [A] right behind it, or a second section would be
    // appended. The new line ends in \r\n like the first one.
    ASSERT_TRUE(platform::WriteIniValue(path, L"a", L"n", L"中文"));
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBF[A]\r\nk=v\r\nn=中文\r\n");
    EXPECT_EQ(platform::ReadIniValue(path, L"A", L"N"), L"中文");
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByAWrite)
{
    TempDir dir;
    const std::string path = dir.file("new.ini");
    EXPECT_EQ(platform::ReadIniValue(path, L"A", L"k"), L"");
    ASSERT_TRUE(platform::WriteIniValue(path, L"A", L"k", L"1"));
    ASSERT_TRUE(platform::WriteIniValue(path, L"B", L"k", L"2"));
    EXPECT_EQ(ReadFileBytes(path), "[A]\nk=1\n[B]\nk=2\n");
}

TEST(IniFile, FailedSaveLeavesTheOldFileByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("Sys.ini");
    const std::string old = "[A]\nk=old\n";
    WriteFileBytes(path, old);

    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // Makes the text far larger than the limit of 100 set below, so that the save fails while
    // writing.
    ASSERT_TRUE(ini.Set(L"A", L"k", std::wstring(4096, L'x')));

    bool saved = true;
    {
        // Lifted again at the end of this block, before the file and the folder are inspected.
        testsupport::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok());
        saved = ini.Save(path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), old);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IniFile, SaveFailsWhereTheFolderIsAFile)
{
    TempDir dir;
    WriteFileBytes(dir.file("notafolder"), "x");
    IniFile ini;
    ini.Set(L"A", L"k", L"v");
    EXPECT_FALSE(ini.Save(dir.file("notafolder/Sys.ini")));
    EXPECT_FALSE(ini.Save(""));
    EXPECT_EQ(ReadFileBytes(dir.file("notafolder")), "x");
}

TEST(IniFile, UnreadableFileIsNotOverwrittenByASingleWrite)
{
    TempDir dir;
    // A directory under this name exists but cannot be read as a file. Reading gives an empty
    // value, but writing must not treat it as a missing file and create a new one in its place.
    std::filesystem::create_directory(dir.file("Sys.ini"));
    EXPECT_EQ(platform::ReadIniValue(dir.file("Sys.ini"), L"A", L"k"), L"");
    EXPECT_FALSE(platform::WriteIniValue(dir.file("Sys.ini"), L"A", L"k", L"v"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Sys.ini")));
}

TEST(IniFile, SaveKeepsPermissionsAndFollowsALink)
{
    TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    WriteFileBytes(real, "[A]\n");
    // 0640 differs from 0600 and 0644, the usual modes of temporary and new files, so a save that
    // replaced the file without carrying its mode over would be noticed.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);

    // The write has to reach the link's target; replacing the path itself would turn the link into
    // a regular file.
    ASSERT_TRUE(platform::WriteIniValue(link, L"A", L"k", L"v"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(real), "[A]\nk=v\n");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
