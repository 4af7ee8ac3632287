// camview as a user runs it: the simulated network camera shown live and
// recorded, the file read back with libavformat.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "camera/display/Pictures.h"
#include "camera/recording/AsfReadback.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

TEST(Camview, RecordsTheNetworkCameraIntoAsf)
{
    ASSERT_TRUE(testsupport::ToolBuilt("camview"));
    testsupport::TempDir dir;
    const std::string jpeg = dir.file("frame.jpg");
    ASSERT_TRUE(cv::imwrite(jpeg, displaytest::Gradient(640, 480)));
    testsupport::EnvGuard present("LUMICOR_FAKE_KOLT", "1");
    testsupport::EnvGuard frames("LUMICOR_FAKE_KOLT_JPEGS", jpeg.c_str());
    testsupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");

    const std::string clip = dir.file("clip.asf");
    const auto run = testsupport::RunTool("camview", "--kolt --seconds 2 --record '" + clip + "'");
    ASSERT_EQ(run.exitCode, 0);
    const recordtest::Readback r = recordtest::Read(clip);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.format, "asf");
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
    EXPECT_EQ(r.streams[0].width, 640) << "the camera's size";
    EXPECT_EQ(r.streams[0].height, 480);
    // Recorded from the first frame request to the end of the run.
    EXPECT_GT(r.duration, 1.0);
    EXPECT_LT(r.duration, 2.5);

    EXPECT_EQ(testsupport::RunTool("camview", "--kolt --fake").exitCode, 2);
    testsupport::EnvGuard absent("LUMICOR_FAKE_KOLT", "0");
    EXPECT_EQ(testsupport::RunTool("camview", "--kolt --seconds 1").exitCode, 2) << "no network camera answers";
}
