// The camera probe as a user runs it, on the fake cameras.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "support/TempDir.h"
#include "support/ToolRun.h"

using testsupport::RunTool;

// Each RunTool call starts the probe afresh and yields its exit code and output, so no state
// passes from one command to the next except the saved picture.
TEST(Camprobe, ListsSlotsAndGrabsFromTheFakeCameras)
{
    ASSERT_TRUE(testsupport::ToolBuilt("camprobe"));
    const auto list = RunTool("camprobe", "--fake list");
    EXPECT_EQ(list.exitCode, 0);
    for (const char* expected : {"/dev/video0  3C4D:A514", "  type 4\n", "  MJPG: 1920x1080 4160x3120\n",
                                 "/dev/video2  1E4E:012D", "  type 2\n", "exposure"})
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected << " in\n" << list.out;
    EXPECT_EQ(list.out.find("/dev/video1"), std::string::npos) << "metadata nodes are no cameras";

    const auto slots = RunTool("camprobe", "--fake slots");
    EXPECT_EQ(slots.exitCode, 0);
    EXPECT_NE(slots.out.find("document   type 4  3C4D:A514\n"), std::string::npos) << slots.out;
    EXPECT_NE(slots.out.find("sizes: 4160x3120 3742x2806 1920x1080(camera)"), std::string::npos) << slots.out;
    EXPECT_NE(slots.out.find("additional type -1"), std::string::npos) << slots.out;

    testsupport::TempDir dir;
    const auto grab = RunTool("camprobe", "--fake grab 3C4D A514 '" + dir.file("frame.jpg") + "'");
    EXPECT_EQ(grab.exitCode, 0);
    // imread gives an empty picture for a missing file, so the size also proves that the frame was
    // written.
    EXPECT_EQ(cv::imread(dir.file("frame.jpg")).size(), cv::Size(1920, 1080));
    // The exit code tells failures apart: 1 for a camera that is not there, 2 for a command line
    // that lacks its arguments.
    EXPECT_EQ(RunTool("camprobe", "--fake grab 0AC8 FFFF '" + dir.file("none.jpg") + "'").exitCode, 1);
    EXPECT_EQ(RunTool("camprobe", "--fake grab 3C4D").exitCode, 2);
}
