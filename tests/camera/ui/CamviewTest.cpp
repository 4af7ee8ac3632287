// camview as a user runs it: the simulated network camera shown live and
// recorded, the file read back with libavformat.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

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
    const auto started = std::chrono::steady_clock::now();
    const auto run = testsupport::RunTool("camview", "--kolt --seconds 2 --record '" + clip + "'");
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(run.exitCode, 0);
    const recordtest::Readback r = recordtest::Read(clip);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.format, "asf");
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
    EXPECT_EQ(r.streams[0].width, 640) << "the camera's size";
    EXPECT_EQ(r.streams[0].height, 480);
    // Recorded from the first frame request to the end of the run, which
    // lasts two seconds and what a busy machine adds to its start and end.
    EXPECT_GT(r.duration, 1.0);
    EXPECT_LT(r.duration, ran);

    EXPECT_EQ(testsupport::RunTool("camview", "--kolt --fake").exitCode, 2);
    testsupport::EnvGuard absent("LUMICOR_FAKE_KOLT", "0");
    EXPECT_EQ(testsupport::RunTool("camview", "--kolt --seconds 1").exitCode, 2) << "no network camera answers";
}

// Under a file-size limit (ulimit -f 40) the recording ends where the file
// is full: camview is not killed by the limit's signal, says why, and the file
// plays up to there under its own name, with no temporary file beside it.
TEST(Camview, ARecordingAtTheFileSizeLimitKeepsWhatFits)
{
    ASSERT_TRUE(testsupport::ToolBuilt("camview"));
    testsupport::TempDir dir, frames;
    // A smooth picture, so that many frames fit before the limit.
    cv::Mat smooth(480, 640, CV_8UC3);
    for (int y = 0; y < smooth.rows; ++y)
        for (int x = 0; x < smooth.cols; ++x)
            smooth.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / 640), static_cast<uchar>(y * 255 / 480), 128);
    const std::string jpeg = frames.file("frame.jpg");
    ASSERT_TRUE(cv::imwrite(jpeg, smooth));
    testsupport::EnvGuard present("LUMICOR_FAKE_KOLT", "1");
    testsupport::EnvGuard served("LUMICOR_FAKE_KOLT_JPEGS", jpeg.c_str());
    testsupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
    const std::string clip = dir.file("clip.asf");
    const auto run = testsupport::RunToolUnderFileSizeLimit("camview", "--kolt --seconds 4 --record '" + clip + "'", 40);
    EXPECT_EQ(run.exitCode, 2) << "a failure, told, not a signal";
    ASSERT_TRUE(std::filesystem::exists(clip));
    EXPECT_LE(std::filesystem::file_size(clip), 40u * 1024);
    const recordtest::Readback r = recordtest::Read(clip);
    ASSERT_TRUE(r.opened);
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
    EXPECT_FALSE(r.streams[0].times.empty());
    EXPECT_FALSE(r.firstLuma.empty()) << "the first picture decodes";
    EXPECT_EQ(testsupport::ListFolder(dir.str()), "clip.asf\n");
}
