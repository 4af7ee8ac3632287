// libEncodra.so as the program's host loads it: by dlopen, its entries by
// plain name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recorder/Encodra.h"
#include "recorder/FakeAudio.h"
#include "recorder/RecorderTestSupport.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

using recordertest::FakeAudio;
using testsupport::CommandLines;
using recordertest::Library;

namespace {

// Compared letter for letter with the symbol table, as a set: the order is free, but adding,
// dropping or respelling an export means changing this list too.
const char* const kExports[] = {"InitializeEngine",   "DestoryEngine",  "DecodeJpegData",   "DecodeYUY2Data",
                                "GetAudioDeviceList", "SetAudioDevice", "InitEncodeParams", "SetVideoCodec",
                                "CheckHWSupport",     "StartEncode",    "StopEncode",       "GetEncodeState",
                                "GetKeptPart"};
const char* const kAudioEntries[] = {"OpenAudioDevice", "CloseAudioDevice", "GetAudioBuffer",
                                     "GetAudioDeviceNameByIndex", "SetAudioDeviceName"};

// The names a library's dynamic symbol table defines.
std::set<std::string> DefinedNames(const std::string& path)
{
    // In "0000000000001139 T StopEncode" the second space is at 18, so the name starts at 19. A
    // line with fewer than two spaces goes in whole, because npos + 1 wraps to 0, and then shows
    // up as an unexpected name in the comparison.
    std::set<std::string> names;
    // "<address> <type> <name>"
    for (const std::string& line : CommandLines("nm -D --defined-only '" + path + "'"))
        names.insert(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    return names;
}

// A log folder of its own, set before the engine loads and opens its log.
class EngineOverFakeAudio : public testing::Test {
protected:
    // The order of these members matters. They are built from the top, each ready for the next,
    // and destroyed from the bottom, so the engine goes first, while the fake library and the log
    // folder are still there.
    testsupport::TempDir m_logFolder;
    testsupport::EnvGuard m_data{"XDG_DATA_HOME", m_logFolder.str().c_str()};
    FakeAudio m_fake;  // loaded first, so the engine's unload keeps it and its counts
    Library m_engine{ENCODRA_FAKE_AUDIO_LIBRARY};
};

} // namespace

TEST(EngineLibrary, ExportsExactlyItsPlainNames)
{
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    for (const char* path : {ENCODRA_LIBRARY, ENCODRA_FAKE_AUDIO_LIBRARY}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DefinedNames(path), expected);
        Library engine(path);
        ASSERT_TRUE(engine.Loaded()) << engine.Error();
        // The function type only serves to fetch an address. Nothing is called through it, so it
        // need not match the real signatures.
        for (const char* name : kExports)
            EXPECT_NE(engine.Get<void (*)()>(name), nullptr) << name;
    }
}

TEST(EngineLibrary, AudioLibrariesExportOnlyTheirEntries)
{
    std::set<std::string> expected(std::begin(kAudioEntries), std::end(kAudioEntries));
    EXPECT_EQ(DefinedNames(SONALINK_LIBRARY), expected);
    // Added only after the real library has been compared, so the counter entry is accepted in the
    // fake and would fail in the real one.
    expected.insert("FakeSonalinkCallCounts");
    EXPECT_EQ(DefinedNames(FAKE_SONALINK_LIBRARY), expected);
}

TEST(EngineLibrary, NoLibraryLinksQt)
{
    for (const char* path : {ENCODRA_LIBRARY, ENCODRA_FAKE_AUDIO_LIBRARY, SONALINK_LIBRARY, FAKE_SONALINK_LIBRARY}) {
        // Lists direct dependencies only; a library that one of these pulls in is not looked at.
        const std::vector<std::string> lines = CommandLines(std::string("readelf -d --wide '") + path + "'");
        std::vector<std::string> needed;
        for (const std::string& line : lines)
            if (line.find("(NEEDED)") != std::string::npos)
                needed.push_back(line);
        // Without this a readelf that failed to run would give no lines, and the loop below would
        // pass having checked nothing.
        ASSERT_FALSE(needed.empty()) << path << ": no dynamic section read";
        for (const std::string& line : needed)
            EXPECT_EQ(line.find("Qt"), std::string::npos) << path << ": " << line;
    }
}

TEST(EngineLibrary, WithoutTheAudioLibraryListsNothing)
{
    // A copy of the engine alone in a folder.
    testsupport::TempDir folder;
    // Copied away from its build folder so that no audio library lies beside it when it loads.
    testsupport::WriteFileBytes(folder.file("libEncodra.so"), testsupport::ReadFileBytes(ENCODRA_LIBRARY));
    Library engine(folder.file("libEncodra.so"));
    ASSERT_TRUE(engine.Loaded()) << engine.Error();
    // Text set beforehand shows that a failed call leaves the caller's buffer alone.
    wchar_t name[SONALINK_NAME_CHARS] = L"unchanged";
    EXPECT_FALSE(engine.Get<decltype(&GetAudioDeviceList)>("GetAudioDeviceList")(0, name));
    EXPECT_EQ(std::wstring(name), L"unchanged");
    // There is no result to check: the call passes by returning normally with no library to
    // forward to.
    engine.Get<decltype(&SetAudioDevice)>("SetAudioDevice")(L"Fake Microphone");
}

TEST_F(EngineOverFakeAudio, ListsTheInputsUntilFalse)
{
    ASSERT_TRUE(m_engine.Loaded()) << m_engine.Error();
    const auto list = m_engine.Get<decltype(&GetAudioDeviceList)>("GetAudioDeviceList");
    std::vector<std::wstring> names;
    wchar_t name[SONALINK_NAME_CHARS];
    // Indexes 0 and 1 succeed and 2 ends the loop. The bound of 10 keeps a list that never says
    // false from hanging the test; its extra names would then fail the comparison.
    for (int i = 0; i < 10 && list(i, name); ++i)
        names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Fake Microphone", L"测试麦克风"}));
    EXPECT_FALSE(list(-1, name));
}

TEST_F(EngineOverFakeAudio, SelectionIsForwardedAndLogged)
{
    ASSERT_TRUE(m_engine.Loaded()) << m_engine.Error();
    // The counts belong to the loaded library, not to this test, so only the difference made by
    // the one call is compared.
    const int before = m_fake.Calls().setName;
    m_engine.Get<decltype(&SetAudioDevice)>("SetAudioDevice")(L"测试麦克风");
    const FakeSonalinkCalls calls = m_fake.Calls();
    EXPECT_EQ(calls.setName - before, 1);
    EXPECT_EQ(std::wstring(calls.selected), L"测试麦克风");

    const std::string log = recordertest::ReadOnlyLog(m_logFolder.str());
    const size_t request = log.find(" : SetAudioDevice(");
    // The match is exact, with two spaces before the name and an empty line after it, so a change
    // to the log's layout fails here as well.
    const size_t selected = log.find(" : audioDeviceName :  测试麦克风\n\n");
    EXPECT_NE(request, std::string::npos) << log;
    EXPECT_NE(selected, std::string::npos) << log;
    // The request must be logged before the name is reported as selected.
    EXPECT_LT(request, selected) << log;
}
