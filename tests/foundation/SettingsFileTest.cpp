/*
 * Checks how a SettingsRecord moves between memory and an INI file: the values a new record starts
 * with, what an empty file yields, how text is parsed, what a save writes and what is left after a
 * failed one. LoadFrom is the usual way in: it writes the given text to Sys.ini in a temporary
 * folder, ties the record to that path with EnsureSettingsFile and then calls LoadSettings. That
 * order matters, because loading and saving work on the path held in IniPath. Results are read
 * back as raw bytes where layout or spelling counts, and through ReadIniString where a single key
 * counts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SettingsEnv.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsRecord.h"
#include "platform/TextCodec.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Test paths and file text are narrow UTF-8, while IniPath and the record's text fields are wide,
// so expected values pass through here before they are compared.
std::wstring W(const std::string& s)
{
    return platform::Utf8ToWide(s);
}

// A record loaded from a file holding the given text.
SettingsRecord LoadFrom(const SettingsEnv& env, const std::string& text)
{
    // Calls within one environment overwrite the same file, so each case of a loop starts from its
    // own text and not from what the case before left behind.
    const std::string path = env.file("Sys.ini");
    WriteFileBytes(path, text);
    SettingsRecord s;
    // This puts the path into s.IniPath and must come before the load; a record without a path
    // would only receive defaults. EXPECT is used because a gtest ASSERT cannot appear in a
    // function that returns a value.
    EXPECT_TRUE(EnsureSettingsFile(W(path), s));
    // Loading also writes: it fills in missing keys and rewrites known ones, so Sys.ini may differ
    // from the given text once this returns.
    EXPECT_TRUE(LoadSettings(s));
    return s;
}

} // namespace

// A record that was never loaded differs from one loaded from an empty file: JPGQuality is 80 here
// but 70 after the load, NoiseSize 1 but 5, XDPI 96 but -1, and PRECHOOSE is empty instead of a
// list.
TEST(SettingsRecord, NeverLoadedRecordKeepsItsConstructorValues)
{
    const SettingsRecord s;
    EXPECT_EQ(s.JPGQuality, 80);
    EXPECT_EQ(s.NoiseSize, 1);
    EXPECT_EQ(s.XDPI, 96);
    EXPECT_EQ(s.YDPI, 96);
    EXPECT_EQ(s.PRECHOOSE, L"");
    EXPECT_EQ(s.PREFIX, L"IMG");
    EXPECT_EQ(s.DeviceModel, -1);
    for (const CameraSettings* c : {&s.DocCamera, &s.PortraitCamera, &s.AdditionalCamera}) {
        EXPECT_EQ(c->DeviceType, -1);
        EXPECT_EQ(c->XDpi, 96);
        EXPECT_EQ(c->DiscoveryTuning, -4);
    }
}

// For these fields it makes no difference whether code sees the record before or after a load of
// an empty file. Comparing against a loaded record, not literals, keeps the two sets of defaults
// tied together.
TEST(SettingsRecord, FieldsWithoutAConstructorValueStartAsAnEmptyFileLeavesThem)
{
    SettingsEnv env;
    const SettingsRecord fresh;
    const SettingsRecord loaded = LoadFrom(env, "");
    EXPECT_EQ(fresh.REFDPI, loaded.REFDPI);
    EXPECT_EQ(fresh.CutLeft, loaded.CutLeft);
    EXPECT_EQ(fresh.CutTop, loaded.CutTop);
    EXPECT_EQ(fresh.CutRight, loaded.CutRight);
    EXPECT_EQ(fresh.CutBottom, loaded.CutBottom);
    EXPECT_EQ(fresh.Verification, loaded.Verification);
    EXPECT_EQ(fresh.WaterMarkPosition, loaded.WaterMarkPosition);
    EXPECT_EQ(fresh.WaterMarkSize, loaded.WaterMarkSize);
    EXPECT_EQ(fresh.WaterMarkTransparency, loaded.WaterMarkTransparency);
    EXPECT_EQ(fresh.WaterMarkColor, loaded.WaterMarkColor);
    EXPECT_EQ(fresh.WaterMarkPreview, loaded.WaterMarkPreview);
    EXPECT_EQ(fresh.ISMUTICUTPAGE, loaded.ISMUTICUTPAGE);
    EXPECT_EQ(fresh.SecondCut, loaded.SecondCut);
    EXPECT_EQ(fresh.PrintType, loaded.PrintType);
    EXPECT_EQ(fresh.MJPGMODE, loaded.MJPGMODE);
    EXPECT_EQ(fresh.KEYFUNC, loaded.KEYFUNC);
    EXPECT_EQ(fresh.Language, loaded.Language);
    // This field and CutRect have no key in the file written for an empty load, so they are held
    // against fixed values instead of the loaded record.
    EXPECT_EQ(fresh.BarcodeSubFolder, 0);
    EXPECT_EQ(fresh.CutRect, SettingsRect{});
}

TEST(SettingsRecord, CopiesAreIndependent)
{
    SettingsRecord a;
    a.WaterMarkName = L"first";
    a.DocCamera.Vid = L"0AC8";
    SettingsRecord b(a);
    b.WaterMarkName = L"second";
    b.DocCamera.Vid = L"1234";
    EXPECT_EQ(a.WaterMarkName, L"first");
    EXPECT_EQ(a.DocCamera.Vid, L"0AC8");
    // Assignment has to replace text that a already owns; the append that follows would show up in
    // b if the two still shared a buffer.
    a = b;
    a.WaterMarkName += L"!";
    EXPECT_EQ(b.WaterMarkName, L"second");
    // Going through a reference makes a true self-assignment. An operator that released its own
    // text before copying would lose "second!" here.
    SettingsRecord& self = a;
    a = self;
    EXPECT_EQ(a.WaterMarkName, L"second!");
}

// The border lies between 0 and 1. Both -1, the XDPI an empty file gives, and 0, the result of
// unreadable text such as "abc", turn into 96, while 1 is taken as a real value.
TEST(SettingsRecord, EffectiveDpiReplacesUnsetValues)
{
    const int cases[][2] = {{-1, 96}, {0, 96}, {1, 1}, {300, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(EffectiveDpi(c[0]), c[1]) << c[0];
}

TEST(SettingsFile, EmptyFileGivesTheDefaultsAndIsWrittenInFull)
{
    SettingsEnv env;
    const std::string path = env.file("config/Lumicor/Sys.ini");
    // An ASSERT, so that a default path outside the temporary folder ends the test before the next
    // call creates anything there.
    ASSERT_EQ(DefaultSettingsFilePath(), W(path));

    SettingsRecord s;
    ASSERT_TRUE(EnsureSettingsFile(DefaultSettingsFilePath(), s));  // creates the folder and the file
    EXPECT_EQ(s.IniPath, W(path));
    // Ensuring only creates an empty file. The full content checked further down comes from
    // LoadSettings.
    EXPECT_EQ(ReadFileBytes(path), "");
    ASSERT_TRUE(LoadSettings(s));

    EXPECT_EQ(s.TypeofImageName, 1);
    EXPECT_EQ(s.INDEX, 0);
    // The load replaces the constructor's 96 with -1, meaning unset; EffectiveDpi is what turns
    // that into a usable 96.
    EXPECT_EQ(s.XDPI, -1);
    EXPECT_EQ(s.YDPI, -1);
    EXPECT_EQ(s.REFDPI, -1.0f);
    EXPECT_EQ(s.JPGQuality, 70);
    EXPECT_EQ(s.NoiseSize, 5);
    for (const CameraSettings* c : {&s.DocCamera, &s.PortraitCamera, &s.AdditionalCamera}) {
        EXPECT_EQ(c->FrameWidth, -1);
        EXPECT_EQ(c->FrameHeight, -1);
    }
    EXPECT_EQ(s.Exposure, -3);
    EXPECT_TRUE(s.AutoExposure);
    EXPECT_EQ(s.Play, 1);
    EXPECT_EQ(s.SRC, 1);
    EXPECT_EQ(s.DATEFOLDER, 1);
    EXPECT_EQ(s.TwoImagesInOne, 0);
    EXPECT_EQ(s.WaterMarkColor, 255);
    EXPECT_EQ(s.WaterMarkPosition, 4);
    EXPECT_EQ(s.WaterMarkSize, 256);
    EXPECT_EQ(s.WaterMarkTransparency, 50);
    EXPECT_EQ(s.fps, 15);
    EXPECT_EQ(s.BitRate, 115200);
    EXPECT_EQ(s.PREFIX, L"IMG");
    EXPECT_EQ(s.PRECHOOSE, L"IMG|TXT|JPG");
    EXPECT_EQ(s.FOLDPATH, W(env.pictures()));
    // The load does more than store the default path: the folder exists on disk afterwards,
    // although the test created none.
    EXPECT_TRUE(std::filesystem::is_directory(env.pictures()));
    EXPECT_EQ(s.DocCamera.DeviceType, -1);
    EXPECT_EQ(s.DocumentRect, (SettingsRect{0, 0, 100, 100}));

    // The exact text pins section order, key order and spelling. The case of the truth values
    // matters too: SHADOW is written as FALSE but Play as true, and each key is later recognised
    // only in its own form. REFDPI is written with six decimals.
    EXPECT_EQ(ReadFileBytes(path),
              "[FILE]\n"
              "FOLDPATH=" + env.pictures() + "\n"
              "TypeofImageName=1\n"
              "PREFIX=IMG\n"
              "PRECHOOSE=IMG|TXT|JPG\n"
              "[IMAGE]\n"
              "XDPI=-1\n"
              "YDPI=-1\n"
              "REFDPI=-1.000000\n"
              "JPGQuality=70\n"
              "INDEX=0\n"
              "NoiseSize=5\n"
              "DocCamWidth=-1\n"
              "DocCamHeight=-1\n"
              "PorCamWidth=-1\n"
              "PorCamHeight=-1\n"
              "AdvCamWidth=-1\n"
              "AdvCamHeight=-1\n"
              "CutLeft=0\n"
              "CutTop=0\n"
              "CutRight=0\n"
              "CutBottom=0\n"
              "IMG_FORMAT=0\n"
              "VDO_FORMAT=0\n"
              "PDFORTIF=0\n"
              "CUTPAGETYPE=0\n"
              "SHADOW=FALSE\n"
              "2IMAGEIN1=FALSE\n"
              "ISMUTICUTPAGE=FALSE\n"
              "DOCCHECK=FALSE\n"
              "BARCODETOFILE=FALSE\n"
              "DEFORMATION=FALSE\n"
              "COLOR=0\n"
              "DATEFOLDER=1\n"
              "CHANNELS=false\n"
              "[SOUND]\n"
              "Play=true\n"
              "[Camera]\n"
              "Exposure=-3\n"
              "StillCapture=false\n"
              "AutoExposure=true\n"
              "[WaterMark]\n"
              "DateMark=FALSE\n"
              "Custom=FALSE\n"
              "Verification=FALSE\n"
              "Name=\n"
              "Color=255\n"
              "Position=4\n"
              "Size=256\n"
              "Transparency=50\n"
              "Preview=FALSE\n"
              "[PRINT]\n"
              "TYPE=0\n"
              "[OTHER]\n"
              "ENGOCR=FALSE\n"
              "ROTATION=0\n"
              "MERGE=FALSE\n"
              "RECOGNIZE=FALSE\n"
              "SRC=TRUE\n"
              "KEYFUNC=0\n"
              "MJPGMODE=FALSE\n"
              "ExtraInfo=\n"
              "SecondCut=false\n"
              "SecondCutPara=\n"
              "[Device]\n"
              "Type=-1\n"
              "[POSITION]\n"
              "Document=0,0,100,100\n"
              "Portrait=0,0,100,100\n"
              "[Language]\n"
              "Current=CN\n"
              "[VIDEO]\n"
              "fps=15\n"
              "BitRate=115200\n"
              "Decoder=\n"
              "Audio=\n");
}

// Each row is a file with a single key, so everything else takes its default. A value outside the
// accepted set falls back: ROTATION=45 gives 0 and COLOR=7 gives 0, while 270 and 3 are kept.
TEST(SettingsFile, ValuesParseAsTheKeyTableSays)
{
    SettingsEnv env;
    using Get = std::function<int(const SettingsRecord&)>;
    // The getters return int so that one table can hold int and bool fields alike. Those used by
    // several rows get a name; the rest are written in their row.
    const Get rotation = [](const SettingsRecord& s) { return s.ROTATION; };
    const Get color = [](const SettingsRecord& s) { return s.COLOR; };
    const Get language = [](const SettingsRecord& s) { return s.Language; };
    const Get naming = [](const SettingsRecord& s) { return s.TypeofImageName; };
    const Get dateFolder = [](const SettingsRecord& s) { return s.DATEFOLDER; };
    // Numbers are read from their leading digits: " 300dpi" gives 300, and "abc" gives 0, not the
    // default -1. Truth values are compared as exact text, so AutoExposure=TRUE is false and
    // SRC=false leaves 1. DATEFOLDER is compared as text as well: "0" switches it off, "00" does
    // not.
    const struct {
        const char* text;
        Get field;
        int expected;
    } cases[] = {
        {"[OTHER]\nROTATION=45\n", rotation, 0},
        {"[OTHER]\nROTATION=450\n", rotation, 0},
        {"[OTHER]\nROTATION=-90\n", rotation, 0},
        {"[OTHER]\nROTATION=270\n", rotation, 270},
        {"[IMAGE]\nCOLOR=7\n", color, 0},
        {"[IMAGE]\nCOLOR=3\n", color, 3},
        {"[Camera]\nAutoExposure=TRUE\n", [](const SettingsRecord& s) { return int(s.AutoExposure); }, 0},
        {"[Camera]\nAutoExposure=true\n", [](const SettingsRecord& s) { return int(s.AutoExposure); }, 1},
        {"[SOUND]\nPlay=TRUE\n", [](const SettingsRecord& s) { return s.Play; }, 0},
        {"[IMAGE]\nSHADOW=true\n", [](const SettingsRecord& s) { return s.SHADOW; }, 0},
        {"[IMAGE]\nSHADOW=TRUE\n", [](const SettingsRecord& s) { return s.SHADOW; }, 1},
        {"[IMAGE]\nCHANNELS=TRUE\n", [](const SettingsRecord& s) { return int(s.CHANNELS); }, 0},
        {"[OTHER]\nSRC=false\n", [](const SettingsRecord& s) { return s.SRC; }, 1},
        {"[OTHER]\nSRC=FALSE\n", [](const SettingsRecord& s) { return s.SRC; }, 0},
        {"[Language]\nCurrent=cn\n", language, 0},
        {"[Language]\nCurrent=CNT\n", language, 1},
        {"[Language]\nCurrent=EN\n", language, 2},
        {"[Language]\nCurrent=en\n", language, 0},
        {"[IMAGE]\nDATEFOLDER=00\n", dateFolder, 1},
        {"[IMAGE]\nDATEFOLDER=0\n", dateFolder, 0},
        {"[FILE]\nTypeofImageName=0\n", naming, 0},
        {"[FILE]\nTypeofImageName=2\n", naming, 2},
        {"[FILE]\nTypeofImageName=x\n", naming, 2},
        {"[IMAGE]\nIMG_FORMAT=9\n", [](const SettingsRecord& s) { return s.IMG_FORMAT; }, 0},
        {"[IMAGE]\nIMG_FORMAT=8\n", [](const SettingsRecord& s) { return s.IMG_FORMAT; }, 8},
        {"[IMAGE]\nVDO_FORMAT=4\n", [](const SettingsRecord& s) { return s.VDO_FORMAT; }, 0},
        {"[IMAGE]\nPDFORTIF=-1\n", [](const SettingsRecord& s) { return s.PDFORTIF; }, 0},
        {"[IMAGE]\nXDPI=abc\n", [](const SettingsRecord& s) { return s.XDPI; }, 0},
        {"[IMAGE]\nXDPI= 300dpi\n", [](const SettingsRecord& s) { return s.XDPI; }, 300},
        {"[other]\nmerge=TRUE\n", [](const SettingsRecord& s) { return s.Merge; }, 1},
        {"[Device]\nType=100\n", [](const SettingsRecord& s) { return s.DocCamera.DeviceType; }, 100},
        {"[IMAGE]\nDocCamWidth=2048\n", [](const SettingsRecord& s) { return s.DocCamera.FrameWidth; }, 2048},
    };
    // The row's text is added to the message because the line number of a failure is the same for
    // all rows.
    for (const auto& c : cases)
        EXPECT_EQ(c.field(LoadFrom(env, c.text)), c.expected) << c.text;

    // Checked apart from the table, since an int getter would cut 300.5 to 300. The value is exact
    // in binary, so plain equality holds.
    EXPECT_EQ(LoadFrom(env, "[IMAGE]\nREFDPI=300.5\n").REFDPI, 300.5f);
    // Caption is text, which the getters cannot return. It is also absent from the file written
    // for an empty load, so only a file that already has it supplies a value here.
    EXPECT_EQ(LoadFrom(env, "[ArchivonQt]\nCaption=Helper\n").Caption, L"Helper");
}

// Absolute means starting with "/": a drive letter path counts as relative here and, like
// "scans/today", is replaced by the default image folder.
TEST(SettingsFile, FolderMustBeAnAbsolutePath)
{
    SettingsEnv env;
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"D:\\Pagewright", env.pictures()},
        {"scans/today", env.pictures()},
        {"/srv/scans", "/srv/scans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadFrom(env, std::string("[FILE]\nFOLDPATH=") + c.value + "\n").FOLDPATH, W(c.expected))
            << c.value;
}

// The number of parts decides first. "1,2,3" has too few and leaves 0,0,100,100, whereas "a,b,c,d"
// has four parts that each read as 0 and so gives 0,0,0,0. Spaces around a number are accepted.
TEST(SettingsFile, Rectangles)
{
    SettingsEnv env;
    const struct {
        const char* value;
        SettingsRect expected;
    } cases[] = {
        {"10,20,300,400", {10, 20, 300, 400}},
        {" -5, 6 ,7,8", {-5, 6, 7, 8}},
        {"1,2,3", {0, 0, 100, 100}},      // too few parts: unchanged
        {"", {0, 0, 100, 100}},
        {"a,b,c,d", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The same value goes under both keys, so one loop shows that both rectangles follow the
        // same rules.
        SettingsRecord s = LoadFrom(env, std::string("[POSITION]\nDocument=") + c.value + "\nPortrait=" + c.value + "\n");
        EXPECT_EQ(s.DocumentRect, c.expected) << c.value;
        EXPECT_EQ(s.PortraitRect, c.expected) << c.value;
    }
}

TEST(SettingsFile, SavedForms)
{
    SettingsEnv env;
    SettingsRecord s = LoadFrom(env, "[IMAGE]\nCOLOR=2\n");
    // The values that follow are partly out of range on purpose, because each field has its own
    // rule for saving one: reduce it, skip it or replace it.
    s.ROTATION = 450;
    s.COLOR = 7;
    s.Merge = 1;
    s.TypeofImageName = 5;
    s.Language = 9;
    s.REFDPI = 96.1f;
    s.DocumentRect = {10, 20, 300, 400};
    s.SecondCut = 0;
    s.SecondCutPara = L"kept only in the record";
    s.ExtraInfo = L"中文 info";
    ASSERT_TRUE(SaveSettings(s));
    // 450 is reduced by a full turn to 90, and the reduced angle is stored in the record as well
    // as in the file.
    EXPECT_EQ(s.ROTATION, 90);

    const std::wstring path = s.IniPath;
    EXPECT_EQ(ReadIniString(path, L"OTHER", L"ROTATION"), L"90");
    // The 2 is what the load at the top left in the file; skipping the write of 7 keeps it.
    // TypeofImageName=5 is instead saved as 2, and Language=9 as CN.
    EXPECT_EQ(ReadIniString(path, L"IMAGE", L"COLOR"), L"2") << "an out-of-range colour is not written";
    EXPECT_EQ(ReadIniString(path, L"FILE", L"TypeofImageName"), L"2");
    EXPECT_EQ(ReadIniString(path, L"Language", L"Current"), L"CN");
    // The float nearest to 96.1 is slightly below it, about 96.0999985, which prints as 96.099998
    // with six decimals.
    EXPECT_EQ(ReadIniString(path, L"IMAGE", L"REFDPI"), L"96.099998");
    EXPECT_EQ(ReadIniString(path, L"POSITION", L"Document"), L"10,20,300,400");
    // SecondCut is 0, so its parameter text is not stored. The save further down with SecondCut at
    // 1 does store it.
    EXPECT_EQ(ReadIniString(path, L"OTHER", L"SecondCutPara"), L"");
    // Looked up in the raw bytes because key lookup ignores case and could not tell MERGE from
    // Merge.
    EXPECT_NE(ReadFileBytes(platform::WideToUtf8(path)).find("MERGE=TRUE\n"), std::string::npos);

    SettingsRecord back;
    back.IniPath = path;
    LoadSettings(back);
    EXPECT_EQ(back.Merge, 1) << "written as MERGE, read as Merge";
    EXPECT_EQ(back.ExtraInfo, L"中文 info");
    EXPECT_EQ(back.DocumentRect, (SettingsRect{10, 20, 300, 400}));

    // The save keeps -90 since it is already within one turn, but the load does not accept
    // negative angles and gives 0.
    back.ROTATION = -90;
    SaveSettings(back);
    EXPECT_EQ(back.ROTATION, -90);
    EXPECT_EQ(ReadIniString(path, L"OTHER", L"ROTATION"), L"-90");
    LoadSettings(back);
    EXPECT_EQ(back.ROTATION, 0);

    back.SecondCut = 1;
    back.SecondCutPara = L"p=1";
    SaveSettings(back);
    SettingsRecord third;
    third.IniPath = path;
    // The marker shows whether a load touches the field: with SecondCut on, it is replaced by the
    // stored text.
    third.SecondCutPara = L"unchanged";
    LoadSettings(third);
    EXPECT_EQ(third.SecondCutPara, L"p=1");
    // SecondCut is stored in lower case, so TRUE reads as off and the parameter is then not read
    // at all. The marker is set again first, as the previous load left "p=1" in the field.
    WriteIniString(path, L"OTHER", L"SecondCut", L"TRUE");
    third.SecondCutPara = L"unchanged";
    LoadSettings(third);
    EXPECT_EQ(third.SecondCut, 0);
    EXPECT_EQ(third.SecondCutPara, L"unchanged");
}

// A line break is stored as the token @#@$ to keep the value on one line. "\r\n" counts as one
// break, not two: "A\r\n\r\nB\n" gives two tokens, B and one more token.
TEST(SettingsFile, WatermarkLinesRoundTrip)
{
    SettingsEnv env;
    const struct {
        const wchar_t* name;
        const char* stored;
    } cases[] = {
        {L"A\r\nB", "Name=A@#@$B\n"},
        {L"A\nB", "Name=A@#@$B\n"},     // text edits give a lone "\n"
        {L"A\rB", "Name=A@#@$B\n"},
        {L"A\r\n\r\nB\n", "Name=A@#@$@#@$B@#@$\n"},
    };
    for (const auto& c : cases) {
        SettingsRecord s = LoadFrom(env, "");
        s.WaterMarkName = c.name;
        ASSERT_TRUE(SaveSettings(s));
        EXPECT_EQ(s.WaterMarkName, c.name) << "the field keeps its line breaks";
        EXPECT_NE(ReadFileBytes(env.file("Sys.ini")).find(c.stored), std::string::npos) << c.stored;
    }
    // The token does not record which kind of break it replaced, so a lone "\n" or "\r" comes back
    // as "\r\n".
    SettingsRecord back = LoadFrom(env, "[WaterMark]\nName=A@#@$B\n");
    EXPECT_EQ(back.WaterMarkName, L"A\r\nB");
}

// Outer spaces and quotes are part of the value and must not be trimmed or stripped on the way
// through the file.
TEST(SettingsFile, TextValuesReadBackAsSet)
{
    SettingsEnv env;
    const std::wstring folder = W(env.file("my pics "));
    SettingsRecord s = LoadFrom(env, "");
    s.PREFIX = L" Scan ";
    s.FOLDPATH = folder;
    s.WaterMarkName = L" Dept. \"A\"\r\nline two ";
    s.ExtraInfo = L"'kept'";
    ASSERT_TRUE(SaveSettings(s));
    // Each load rewrites the file, so the second round reads what the first one wrote. Quoting
    // that grew or shrank with each pass would show up there.
    for (int round = 0; round < 2; ++round) {
        SettingsRecord back = LoadFrom(env, ReadFileBytes(env.file("Sys.ini")));
        EXPECT_EQ(back.PREFIX, L" Scan ");
        EXPECT_EQ(back.FOLDPATH, folder);
        EXPECT_EQ(back.WaterMarkName, L" Dept. \"A\"\r\nline two ");
        EXPECT_EQ(back.ExtraInfo, L"'kept'");
    }
}

TEST(SettingsFile, KeepsUnknownSectionsAndFindsKeysInAnyCase)
{
    SettingsEnv env;
    const std::string fixture = "; my notes\n"
                                "[archivonqt]\n"
                                "caption=Helper Window\n"
                                "[MyTool]\n"
                                "foo=bar\n"
                                "\n"
                                "[image]\n"
                                "xdpi=300\n";
    // No SaveSettings follows, so any change to the text below is made by the load alone.
    SettingsRecord s = LoadFrom(env, fixture);
    EXPECT_EQ(s.Caption, L"Helper Window");
    EXPECT_EQ(s.XDPI, 300);
    const std::string text = ReadFileBytes(env.file("Sys.ini"));
    // rfind with position 0 tests for a prefix, leaving keys added later out of the comparison.
    // The known key is rewritten in place as XDPI, while the comment, the blank line, the unknown
    // section and the header's case stay.
    EXPECT_EQ(text.rfind("; my notes\n[archivonqt]\ncaption=Helper Window\n[MyTool]\nfoo=bar\n\n[image]\nXDPI=300\n", 0),
              0u)
        << text;
}

TEST(SettingsFile, FailedSaveLeavesTheOldFileByteForByte)
{
    SettingsEnv env;
    SettingsRecord s = LoadFrom(env, "[MyTool]\nfoo=bar\n");
    // Taken after the load, which has already filled the file with defaults.
    const std::string before = ReadFileBytes(env.file("Sys.ini"));
    s.INDEX = 41;
    // The name alone is longer than the 512 bytes allowed below, so the new content cannot fit.
    s.WaterMarkName = std::wstring(2000, L'x');

    bool ok = true;
    {
        // The inner block ends the limit's lifetime right after the save, before the checks read
        // the file.
        testsupport::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.ok());
        ok = SaveSettings(s);
    }

    EXPECT_FALSE(ok);
    // This holds only if the old file is not cut short or overwritten before the new content has
    // been written completely.
    EXPECT_EQ(ReadFileBytes(env.file("Sys.ini")), before);
    EXPECT_EQ(s.INDEX, 41);
}

TEST(SettingsFile, RefusedWritesStopTheirGroup)
{
    SettingsEnv env;
    SettingsRecord s = LoadFrom(env, "");
    const std::wstring path = s.IniPath;
    // Emptied after the load, so that any key found below was written by this save and is not a
    // default from loading.
    testsupport::WriteFileBytes(platform::WideToUtf8(path), "");

    // A line break cannot be stored in a one-line value: the write is refused,
    // later writes of its group are not made, the others are.
    s.PREFIX = L"IMG\nX";
    s.Decoder = L"h264\n";
    // False does not mean that nothing was stored: here part of the keys reach the file, unlike in
    // the failed save above.
    EXPECT_FALSE(SaveSettings(s));
    EXPECT_EQ(ReadIniString(path, L"FILE", L"PREFIX"), L"");
    EXPECT_EQ(ReadIniString(path, L"FILE", L"PRECHOOSE"), L"");
    // A group is not a section: this key is in another section than PREFIX, yet it is skipped
    // because it follows in the same group.
    EXPECT_EQ(ReadIniString(path, L"Device", L"Type"), L"");
    EXPECT_EQ(ReadIniString(path, L"IMAGE", L"INDEX"), L"0") << "written before the refusal";
    EXPECT_EQ(ReadIniString(path, L"WaterMark", L"Size"), L"256") << "not part of the group";
    EXPECT_EQ(ReadIniString(path, L"IMAGE", L"DATEFOLDER"), L"1");
    // BitRate precedes the refused Decoder in the second group, so it is stored; Audio comes after
    // and is not.
    EXPECT_EQ(ReadIniString(path, L"VIDEO", L"BitRate"), L"115200");
    const std::string text = ReadFileBytes(platform::WideToUtf8(path));
    // Searched in the raw text because ReadIniString returns "" both for a missing key and for an
    // empty value.
    EXPECT_EQ(text.find("Decoder="), std::string::npos);
    EXPECT_EQ(text.find("Audio="), std::string::npos);
    EXPECT_EQ(s.PREFIX, L"IMG\nX") << "the record keeps its values";
}

TEST(SettingsFile, EnsureSettingsFile)
{
    SettingsEnv env;
    SettingsRecord s;
    const std::wstring nested = W(env.file("a/b/Sys.ini"));
    ASSERT_TRUE(EnsureSettingsFile(nested, s));
    EXPECT_EQ(s.IniPath, nested);
    EXPECT_TRUE(std::filesystem::is_regular_file(env.file("a/b/Sys.ini")));

    // A regular file stands where a folder is needed, so neither the folder nor the settings file
    // can be made. The preset path shows that a failure leaves IniPath alone.
    WriteFileBytes(env.file("plain"), "x");
    SettingsRecord t;
    t.IniPath = L"/previous";
    EXPECT_FALSE(EnsureSettingsFile(W(env.file("plain/Sys.ini")), t));
    EXPECT_EQ(t.IniPath, L"/previous");
    EXPECT_FALSE(EnsureSettingsFile(L"", t));

    // Without a usable file every key reads as its default and nothing is written.
    SettingsRecord u;
    EXPECT_TRUE(LoadSettings(u));
    // 70 instead of the constructor's 80 shows that the load did assign defaults.
    EXPECT_EQ(u.JPGQuality, 70);
    EXPECT_FALSE(SaveSettings(u));

    // The output is set only on success. A folder counts as existing too, as the last case shows.
    std::wstring found = L"unchanged";
    EXPECT_FALSE(CheckFileExists(W(env.file("none")), found));
    EXPECT_EQ(found, L"unchanged");
    EXPECT_TRUE(CheckFileExists(W(env.file("a")), found));
    EXPECT_EQ(found, W(env.file("a")));
}
