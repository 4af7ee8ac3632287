// camview as a user runs it: the simulated network camera shown live and
// recorded, the file read back with libavformat.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "camera/display/Pictures.h"
#include "camera/recording/AsfReadback.h"
#include "platform/TempSiblingFile.h"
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

// Under a file-size limit the recording ends where the file is full: camview
// is not killed by the limit's signal and says why. A picture may still sit
// in the muxer's open data packet then: what is kept, under the file's own
// name with no temporary file beside it, ends on a whole picture and plays;
// when not one picture reached the file whole, nothing is kept. Smooth
// pictures fit many to 40 KB; the simulated camera's own 1080p desk is cut
// near its start.
TEST(Camview, ARecordingAtTheFileSizeLimitKeepsOnlyWholePictures)
{
    ASSERT_TRUE(testsupport::ToolBuilt("camview"));
    testsupport::TempDir frames;
    cv::Mat smooth(480, 640, CV_8UC3);
    for (int y = 0; y < smooth.rows; ++y)
        for (int x = 0; x < smooth.cols; ++x)
            smooth.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / 640), static_cast<uchar>(y * 255 / 480), 128);
    const std::string jpeg = frames.file("frame.jpg");
    ASSERT_TRUE(cv::imwrite(jpeg, smooth));
    testsupport::EnvGuard present("LUMICOR_FAKE_KOLT", "1");
    testsupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
    struct Case {
        const char* pictures;  // null: the camera's own
        long kilobytes;
        bool mustKeep;
    };
    for (const Case& c : {Case{jpeg.c_str(), 40, true}, Case{nullptr, 16, false}, Case{nullptr, 64, false},
                          Case{nullptr, 200, false}}) {
        SCOPED_TRACE(std::string(c.pictures ? "smooth, " : "desk, ") + std::to_string(c.kilobytes) + " KB");
        testsupport::EnvGuard served("LUMICOR_FAKE_KOLT_JPEGS", c.pictures);
        testsupport::TempDir dir;
        const std::string clip = dir.file("clip.asf");
        const auto run = testsupport::RunToolUnderFileSizeLimit(
            "camview", "--kolt --seconds 4 --record '" + clip + "'", c.kilobytes);
        EXPECT_EQ(run.exitCode, 2) << "a failure, told, not a signal";
        if (!std::filesystem::exists(clip)) {
            EXPECT_FALSE(c.mustKeep);
            EXPECT_EQ(testsupport::ListFolder(dir.str()), "");
            continue;
        }
        EXPECT_LE(std::filesystem::file_size(clip), c.kilobytes * 1024u);
        const recordtest::Readback r = recordtest::Read(clip);
        ASSERT_TRUE(r.opened);
        ASSERT_GE(r.streams.size(), 1u);
        EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
        EXPECT_FALSE(r.firstLuma.empty()) << "what is kept holds a whole picture";
        EXPECT_EQ(testsupport::ListFolder(dir.str()), "clip.asf\n");
    }
}

// Killed while it records over an older file of the name, camview leaves that
// file byte for byte: the recording was written beside it, hidden. The next
// recording started in that folder gives it a visible name of its own, says
// so, and leaves no hidden file.
TEST(Camview, AKilledRecordingLeavesTheOlderFileOfItsName)
{
    ASSERT_TRUE(testsupport::ToolBuilt("camview"));
    testsupport::EnvGuard present("LUMICOR_FAKE_KOLT", "1");
    testsupport::EnvGuard served("LUMICOR_FAKE_KOLT_JPEGS", nullptr);
    testsupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
    testsupport::TempDir dir;
    const std::string clip = dir.file("clip.asf");
    const std::string older = "an older recording of that name";
    testsupport::WriteFileBytes(clip, older);
    testsupport::BackgroundTool camview("camview", {"--kolt", "--seconds", "60", "--record", clip});
    // Killed once the recording beside it has grown past its first pictures
    // (a hang check bounds the wait).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool grown = false; !grown;) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::error_code error;
            grown = grown || (platform::tempsibling::IsTempName(entry.path().filename().string()) &&
                              std::filesystem::file_size(entry.path(), error) > 200000 && !error);
        }
        ASSERT_TRUE(camview.Running()) << "camview ended before it was killed";
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "nothing was recorded";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    camview.Kill(SIGKILL);
    EXPECT_EQ(testsupport::ReadFileBytes(clip), older);

    const testsupport::ToolCost next =
        testsupport::MeasureTool("camview", {"--kolt", "--seconds", "2", "--record", dir.file("next.asf")});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    const std::string part = dir.file("clip (1).asf");
    EXPECT_NE(next.output.find("is kept as " + part), std::string::npos) << next.output;
    EXPECT_EQ(testsupport::ReadFileBytes(clip), older);
    EXPECT_EQ(testsupport::ListFolder(dir.str()), "clip (1).asf\nclip.asf\nnext.asf\n") << "no hidden file";
    const recordtest::Readback r = recordtest::Read(part);
    ASSERT_TRUE(r.opened);
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
    EXPECT_FALSE(r.firstLuma.empty()) << "the part plays";
}
