/*
 * Checks how AudioLibrary loads libSonalink.so from a folder on demand, calls its entries and lets
 * it go again. Each test looks at the effect from outside as well: whether the file is mapped,
 * what the fake library counted, or what reached the log. The first test makes its calls in a
 * fixed order on one object, since each call starts from what the one before left loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "recorder/FakeAudio.h"
#include "recorder/RecorderTestSupport.h"
#include "recorder/audio/AudioLibrary.h"
#include "recorder/log/EngineLog.h"
#include "support/TempDir.h"

using encodra::AudioLibrary;
using recordertest::FakeAudio;
using recordertest::FolderOf;
using recordertest::IsMapped;

TEST(AudioLibrary, EntriesThatAreMissingUnloadTheLibraryAsTheyShould)
{
    testsupport::TempDir empty;
    struct Case {
        const char* name;
        std::string folder;
        // Which calls can succeed with the library in this folder: naming an input and selecting
        // one.
        bool names, select;
    };
    const Case cases[] = {
        {"no library", empty.str(), false, false},
        {"names only", AUDIO_NAMES_ONLY_FOLDER, true, false},
        {"selection only", AUDIO_SELECT_ONLY_FOLDER, false, true},
        {"all five", FolderOf(FAKE_SONALINK_LIBRARY), true, true},
    };
    for (const Case& c : cases) {
        const std::string path = c.folder + "/libSonalink.so";
        AudioLibrary library(c.folder);
        wchar_t name[SONALINK_NAME_CHARS] = L"unchanged";
        // For "names only" the library loads and stays. SelectDevice() then misses its entry and
        // unloads it, and LoadForCapture() loads it once more and keeps it, although it fails.
        EXPECT_EQ(library.DeviceName(0, name), c.names) << c.name;
        EXPECT_EQ(library.Loaded(), c.names) << c.name << ": a library without the entry is unloaded";
        // Asks the process and not the object, so a handle that was forgotten would show.
        EXPECT_EQ(IsMapped(path), c.names) << c.name;
        // For "selection only" this call has to load the library again, as DeviceName() has just
        // unloaded it.
        EXPECT_EQ(library.SelectDevice(L"x"), c.select) << c.name;
        EXPECT_EQ(library.Loaded(), c.select) << c.name;
        EXPECT_EQ(IsMapped(path), c.select) << c.name;
        // A recording needs all three capture entries; the library stays either way.
        const bool capture = c.names && c.select;
        EXPECT_EQ(library.LoadForCapture(), capture) << c.name;
        EXPECT_EQ(library.Loaded(), c.names || c.select) << c.name;
        if (!capture) {
            EXPECT_EQ(library.Open(), -1) << c.name;
        }
    }
}

TEST(AudioLibrary, ReachesTheCaptureEntriesAndForgetsThemOnUnload)
{
    // This separate handle keeps the fake library mapped through Unload() below, so its counts can
    // still be read at the end.
    FakeAudio fake;
    ASSERT_TRUE(fake.Loaded());
    AudioLibrary library(FolderOf(FAKE_SONALINK_LIBRARY));
    ASSERT_TRUE(library.LoadForCapture());
    const FakeSonalinkCalls before = fake.Calls();

    ASSERT_EQ(library.Open(), 0);
    unsigned char chunk[SONALINK_CHUNK_BYTES];
    EXPECT_EQ(recordertest::PollChunk([&](unsigned char* b, int n) { return library.Read(b, n); }, chunk),
              SONALINK_CHUNK_BYTES);
    library.Close();
    library.Unload();
    EXPECT_FALSE(library.Loaded());
    EXPECT_EQ(library.Open(), -1) << "no entry is called once unloaded";
    // Must not reach the library: the count of closes below stays at one.
    library.Close();

    const FakeSonalinkCalls after = fake.Calls();
    EXPECT_EQ(after.open - before.open, 1);
    EXPECT_EQ(after.close - before.close, 1);
    // Polling may ask several times before the first chunk is due, so only a lower bound holds.
    EXPECT_GE(after.getBuffer - before.getBuffer, 1);
}

TEST(AudioLibrary, MissingLibraryIsLogged)
{
    testsupport::TempDir data, empty;
    // The folder must be set before the log is reset, because the next message is expected in it.
    testsupport::EnvGuard guard("XDG_DATA_HOME", data.str().c_str());
    encodra::ResetLog();
    AudioLibrary library(empty.str());
    wchar_t name[SONALINK_NAME_CHARS];
    EXPECT_FALSE(library.DeviceName(0, name));
    const std::string log = recordertest::ReadOnlyLog(data.str());
    EXPECT_NE(log.find(" : Could not load '" + empty.str() + "/libSonalink.so': "), std::string::npos) << log;
    // Done while the temporary folder still exists: the guard and the folder go at the end of the
    // scope.
    encodra::ResetLog();
}
