/*
 * Checks two logs: CLogFile, which a caller creates and opens on a path, and CDeviceLog, a single
 * shared instance that counts its opens. Whole files are read back and compared, so separators,
 * line endings and cut lengths all matter. Tests that expect a time stamp run in a fixture that
 * fixes the clock.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/DeviceLog.h"
#include "foundation/FileHelpers.h"
#include "foundation/LogFile.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "support/ClockScope.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Holding the clock as a member fixes the time before the test body starts and releases it after
// the body ends, even when an assertion leaves early.
class FixedTime : public ::testing::Test {
protected:
    testsupport::ClockScope m_clock{testsupport::SampleMoment()};
};

} // namespace

TEST(LogFile, WriteBeforeOpenFails)
{
    CLogFile log;
    EXPECT_FALSE(log.Write("x %d", 1));
}

TEST(LogFile, OpenRestartsTheFile)
{
    TempDir dir;
    const std::string path = dir.file("log.log");
    WriteFileBytes(path, "from an earlier run\n");
    CLogFile log;
    log.Open(platform::Utf8ToWide(path));
    // Open removes the old file without making a new one; the file comes into being with the first
    // Write.
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(log.Write("page %d of %s", 2, "scan"));
    EXPECT_EQ(ReadFileBytes(path), "page 2 of scan\n");
}

TEST_F(FixedTime, TimeStampStyles)
{
    TempDir dir;
    CLogFile print;
    print.Open(platform::Utf8ToWide(dir.file("log.log")));
    print.SetTimeStamp(true);
    print.Write("Print begin");
    EXPECT_EQ(ReadFileBytes(dir.file("log.log")), "12/13/2026 05:56:53 : Print begin\n");

    CLogFile camera;
    camera.Open(platform::Utf8ToWide(dir.file("qv_use_video.log")));
    camera.SetTimeStamp(true, CLogFile::TimeStampStyle::Milliseconds);
    // The name goes in front of the time stamp, and each part is followed by " : ".
    camera.SetName("cam", true);
    camera.Write("run");
    EXPECT_EQ(ReadFileBytes(dir.file("qv_use_video.log")), "cam : 12/13/2026 05:56:53.123 : run\n");
}

TEST(LogFile, LongMessageIsCut)
{
    TempDir dir;
    CLogFile log;
    log.Open(platform::Utf8ToWide(dir.file("long.log")));
    log.Write("%s", std::string(5000, 'z').c_str());
    // At most 2999 characters of the message are kept, and the line end is added after the cut, so
    // a long message still ends its line.
    EXPECT_EQ(ReadFileBytes(dir.file("long.log")), std::string(2999, 'z') + "\n");
}

TEST(LogFile, UnopenableFileReportsFalse)
{
    TempDir dir;
    CLogFile log;
    // Open gives no sign of the trouble here; it appears in the result of Write.
    log.Open(platform::Utf8ToWide(dir.str()));  // a folder cannot be appended to
    EXPECT_FALSE(log.Write("x"));
}

TEST(LogFile, EightThreadsWriteWholeLinesOnly)
{
    TempDir dir;
    const std::string path = dir.file("threads.log");
    CLogFile log;
    log.Open(platform::Utf8ToWide(path));
    log.SetTimeStamp(true);
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // log is captured by reference, which holds because all threads are joined before it goes
        // away.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.Write("thread %d line %d %s", t, i, std::string(100, static_cast<char>('a' + t)).c_str());
        });
    }
    for (auto& th : threads)
        th.join();

    std::istringstream in(ReadFileBytes(path));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        int mo, d, y, h, mi, s, t, i, used = 0;
        // %n stores the position reached but is not counted, so a full match returns 8. That
        // position is where the run of letters begins.
        ASSERT_EQ(std::sscanf(line.c_str(), "%2d/%2d/%4d %2d:%2d:%2d : thread %d line %d %n", &mo, &d, &y, &h, &mi,
                              &s, &t, &i, &used),
                  8)
            << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // Each thread repeats its own letter, 'c' for thread 2, so text mixed in from another
        // thread would be noticed.
        EXPECT_EQ(line.substr(static_cast<size_t>(used)), std::string(100, static_cast<char>('a' + t))) << line;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(FixedTime, DeviceLogLineLayoutAndRunFile)
{
    TempDir dir;
    CDeviceLog& log = CDeviceLog::Instance();
    // The instance is shared by the whole process, so opens left by earlier tests are cleared
    // first.
    log.Close(true);
    log.Open(dir.str());
    EXPECT_EQ(log.Path(), dir.str() + "/20261213055653123.log");
    log.Write("CVideoDevice::CVideoDevice", 93, L"found %ls %d", L"文档相机", 2);
    EXPECT_EQ(ReadFileBytes(log.Path()),
              "2026-12-13 05:56:53:123 - CVideoDevice::CVideoDevice(93): found \xE6\x96\x87\xE6\xA1\xA3\xE7\x9B\xB8"
              "\xE6\x9C\xBA 2\r\n");

    // This is the second open without a close between. Close(false) undoes one open at a time, so
    // the path survives the first close and is emptied by the second.
    log.Open(dir.str());
    log.Close(false);
    EXPECT_FALSE(log.Path().empty());
    log.Close(false);
    EXPECT_TRUE(log.Path().empty());
    log.Write("f", 1, L"lost");  // no file chosen: nothing happens

    log.Open(dir.str());
    log.Open(dir.str());
    // Close(true) ends the log at once, however many opens are outstanding.
    log.Close(true);
    EXPECT_TRUE(log.Path().empty());
    // If this surplus close were counted, the open and close that follow would no longer balance.
    log.Close(false);  // never below zero
    log.Open(dir.str());
    EXPECT_FALSE(log.Path().empty());
    log.Close(false);
    EXPECT_TRUE(log.Path().empty());
}

TEST_F(FixedTime, DeviceLogCutsLongMessages)
{
    TempDir dir;
    CDeviceLog& log = CDeviceLog::Instance();
    log.Close(true);
    log.Open(dir.str());
    // The path is saved now because closing the log empties it.
    const std::string path = log.Path();
    log.Write("f", 7, L"%ls", std::wstring(2000, L'm').c_str());
    log.Close(true);
    const std::string text = ReadFileBytes(path);
    // The limit of 511 applies to the message alone; the time, function name and line number come
    // on top of it.
    EXPECT_EQ(text, "2026-12-13 05:56:53:123 - f(7): " + std::string(511, 'm') + "\r\n");
}
