/*
 * Checks the log lines WriteLog produces and the file they land in by reading that file back from
 * a temporary data folder. The fixture points XDG_DATA_HOME at the folder and replaces the clock
 * with a fixed moment, so file names and stamps can be compared as exact text. Log file and clock
 * are state of the whole process, so each test resets both at its start and end. The threads test
 * alone goes back to the system's time and parses the stamps instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "recorder/RecorderTestSupport.h"
#include "recorder/log/EngineLog.h"
#include "support/TempDir.h"

using recordertest::LogFiles;
using recordertest::ReadOnlyLog;
using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

encodra::LogTime SeptemberMorning()
{
    // Single digits from the month on, so the expected texts also show the zero padding: 7 ms must
    // come out as 007.
    return {2021, 9, 8, 9, 5, 3, 7};
}

// Every test starts without an open log file and leaves none behind.
class EngineLog : public testing::Test {
protected:
    EngineLog() : m_data("XDG_DATA_HOME", m_dir.str().c_str())
    {
        encodra::ResetLog();
        encodra::SetLogClock(&SeptemberMorning);
    }
    // Runs before the members are destroyed, so the log is reset while its folder still exists.
    ~EngineLog() override
    {
        encodra::SetLogClock(nullptr);
        encodra::ResetLog();
    }
    std::string Folder() const { return m_dir.str(); }

private:
    // Must stay declared before m_data, whose initializer reads this folder's path.
    TempDir m_dir;
    EnvGuard m_data;
};

} // namespace

TEST_F(EngineLog, LineHasTheStampOfItsMomentInAFileNamedByIt)
{
    // The message's own newline is kept and WriteLog adds another, hence the blank line expected
    // after it.
    encodra::WriteLog("%s(%d)\n", "SetAudioDevice", 42);
    encodra::WriteLog("Starting encode frame %05d", 7);
    EXPECT_EQ(LogFiles(Folder()), std::vector<std::string>{"vplog_20210908_090503.txt"});
    EXPECT_EQ(ReadOnlyLog(Folder()), "2021-09-08 09:05:03:007 : SetAudioDevice(42)\n\n"
                                     "2021-09-08 09:05:03:007 : Starting encode frame 00007\n");
}

TEST_F(EngineLog, MessageIsCutTo1023BytesBetweenCharacters)
{
    // Three bytes a character: after "x", 1023 bytes hold 340 whole ones.
    std::string chinese = "x", chineseCut = "x";
    // 1 + 340 * 3 = 1021 bytes fit; a 341st character would end at 1024, one past the limit.
    for (int i = 0; i < 400; ++i) {
        chinese += "测";
        if (i < 340)
            chineseCut += "测";
    }
    struct Case {
        const char* name;
        std::string message, logged;
    };
    const Case cases[] = {
        {"2000 ASCII characters", std::string(2000, 'x'), std::string(1023, 'x')},
        {"cut inside a character", chinese, chineseCut},
        {"exactly 1023 bytes", std::string(1023, 'y'), std::string(1023, 'y')},
    };
    for (const Case& c : cases) {
        // The fixed clock gives each case the same file name; reopening empties the file, so only
        // this case's line is read.
        encodra::ResetLog();
        encodra::WriteLog("%s", c.message.c_str());
        EXPECT_EQ(ReadOnlyLog(Folder()), "2021-09-08 09:05:03:007 : " + c.logged + "\n") << c.name;
    }
}

TEST_F(EngineLog, FolderIsMadeInTheCommonApplicationDataFolder)
{
    struct Case {
        const char* name;
        bool xdgSet;
    };
    for (const Case& c : {Case{"XDG_DATA_HOME set", true}, Case{"only HOME set", false}}) {
        TempDir home;
        // Neither level exists yet, so the write has to make the parents too.
        const std::string data = home.str() + "/deeper/data";
        EnvGuard homeGuard("HOME", home.str().c_str());
        EnvGuard dataGuard("XDG_DATA_HOME", c.xdgSet ? data.c_str() : nullptr);
        // Without this the second case would go on writing to the first one's open file.
        encodra::ResetLog();
        const std::string common = platform::CommonAppDataFolder();
        ASSERT_FALSE(std::filesystem::exists(common + "/Viewstead")) << c.name;

        encodra::WriteLog("line\n");
        EXPECT_TRUE(std::filesystem::is_directory(common + "/Viewstead")) << c.name;
        EXPECT_EQ(LogFiles(common).size(), 1u) << c.name;
    }
}

TEST_F(EngineLog, ExistingFileOfTheSameNameIsEmptied)
{
    std::filesystem::create_directories(Folder() + "/Viewstead");
    testsupport::WriteFileBytes(Folder() + "/Viewstead/vplog_20210908_090503.txt", "an older process's lines\n");
    encodra::WriteLog("new");
    EXPECT_EQ(ReadOnlyLog(Folder()), "2021-09-08 09:05:03:007 : new\n");
}

TEST_F(EngineLog, LineThatCannotBeWrittenIsDroppedAndTheNextCallTriesAgain)
{
    // A file where the data folder should be: the folder cannot be made.
    TempDir blocked;
    testsupport::WriteFileBytes(blocked.file("file"), "");
    {
        // The guard ends with this block, so the next write sees the fixture's folder again, with
        // no ResetLog between.
        EnvGuard data("XDG_DATA_HOME", blocked.file("file").c_str());
        encodra::WriteLog("dropped");
    }
    encodra::WriteLog("kept");
    EXPECT_EQ(ReadOnlyLog(Folder()), "2021-09-08 09:05:03:007 : kept\n");
}

TEST_F(EngineLog, ThreadsWriteWholeLines)
{
    encodra::SetLogClock(nullptr);  // the system's time, as the threads of a recording have
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    const std::string padding(200, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                encodra::WriteLog("thread %d line %d %s", t, i, padding.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string text = ReadOnlyLog(Folder());
    std::set<std::pair<int, int>> seen;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string one = text.substr(start, end - start);
        int year, month, day, hour, minute, second, millisecond, thread, index, consumed = 0;
        // %n isn't counted in the result, so nine fields is a full match; consumed then points at
        // the first padding dot.
        const int fields = std::sscanf(one.c_str(), "%4d-%2d-%2d %2d:%2d:%2d:%3d : thread %d line %d %n", &year, &month,
                                       &day, &hour, &minute, &second, &millisecond, &thread, &index, &consumed);
        ASSERT_EQ(fields, 9) << one;
        EXPECT_EQ(one.substr(static_cast<size_t>(consumed)), padding) << one;
        EXPECT_TRUE(seen.insert({thread, index}).second) << one;
    }
    // Text after the last newline would leave start short of the size.
    EXPECT_EQ(start, text.size()) << "the file ends with a whole line";
    // With duplicates ruled out above, 4 * 300 = 1200 distinct pairs mean no line was lost.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}
