/*
 * Writes messages through VideoLog into a temporary folder and compares the resulting files byte
 * for byte. The TMP variable leads the log to that folder and a fixed clock makes the time stamp
 * predictable, so both guards must stand before the first Write. The second test points TMP at a
 * folder that does not exist and expects both writes to pass without creating anything.
 */
#include <string>

#include <gtest/gtest.h>

#include "camera/VideoLog.h"
#include "support/ClockScope.h"
#include "support/TempDir.h"

namespace {

TEST(VideoLog, FirstLineEmptiesTheFileAndEveryLineIsStampedAndFlushed)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard tmp("TMP", dir.str().c_str());
    testsupport::ClockScope clock(testsupport::SampleMoment());
    testsupport::WriteFileBytes(dir.file("qv_test.log"), "from an earlier run\n");

    VideoLog log("qv_test.log");
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("qv_test.log")), "from an earlier run\n")
        << "opened at the first line, not before";
    log.Write("%s (%d), IN", "CCorvilClass::ShowVideo", 42);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("qv_test.log")),
              "Time: 05:56:53.123 - CCorvilClass::ShowVideo (42), IN\n");

    log.Write("%s", std::string(3000, 'x').c_str());
    const std::string text = testsupport::ReadFileBytes(dir.file("qv_test.log"));
    // Skips the first line. The cut drops 1977 of the 3000 characters but still ends the line with
    // a newline.
    const std::string last = text.substr(text.find('\n') + 1);
    EXPECT_EQ(last, "Time: 05:56:53.123 - " + std::string(1023, 'x') + "\n") << "a message is cut to 1023 bytes";

    VideoLog whole("qv_whole.log", VideoLog::kWholeMessages);
    whole.Write("%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("qv_whole.log")),
              "Time: 05:56:53.123 - " + std::string(3000, 'y') + "\n")
        << "the camera-service log keeps a message whole";
}

TEST(VideoLog, NothingIsLoggedWhenTheFileCannotBeOpened)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard tmp("TMP", dir.file("missing-folder").c_str());
    VideoLog log("qv_test.log");
    log.Write("lost %d", 1);
    log.Write("lost %d", 2);
    EXPECT_EQ(testsupport::ListFolder(dir.str()), "");
}

} // namespace
