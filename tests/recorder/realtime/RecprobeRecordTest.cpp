// recprobe's recording commands as a user runs them, over the fake audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SyntheticFrames.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

using testsupport::RunTool;

TEST(RecprobeRecord, RecordsReadsBackAndHandsOutTheSamePictures)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    testsupport::TempDir folder;
    testsupport::EnvGuard data("XDG_DATA_HOME", folder.str().c_str());
    const std::string file = folder.file("probe.mp4");
    const auto record = RunTool("recprobe", "--audio fake record --size 320x240 --fps 15 --seconds 2 '" + file + "'");
    EXPECT_EQ(record.exitCode, 0) << record.out;
    for (const char* line : {"stream 0: video h264 320x240 yuv420p, 2.000 s", " frames of 30 (",
                             "stream 1: audio aac 44100 Hz 2 channels", "StopEncode: 0\n", "recording: wall "})
        EXPECT_NE(record.out.find(line), std::string::npos) << line << "\n" << record.out;
    EXPECT_EQ(record.out.find("pAPI->pAVPacket"), std::string::npos) << "the engine's traces stay muted";

    const auto read = RunTool("recprobe", "read '" + file + "'");
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_NE(read.out.find("stream 0: video h264 320x240 yuv420p, 2.000 s"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("stream 1: audio aac 44100 Hz 2 channels"), std::string::npos) << read.out;
    EXPECT_EQ(RunTool("recprobe", "read '" + folder.file("none.mp4") + "'").exitCode, 1);

    // Two raw pictures; the second carries its index.
    const auto frames = RunTool("recprobe", "frames --size 192x16 --fps 2 --seconds 1");
    EXPECT_EQ(frames.exitCode, 0);
    ASSERT_EQ(frames.out.size(), 2u * 192 * 16 * 3);
    const auto* second = reinterpret_cast<const uint8_t*>(frames.out.data()) + 192 * 16 * 3;
    EXPECT_EQ(probe::ReadFrameIndex(second, 192, 16, 192 * 3), 1);

    for (const char* bad : {"record --size 0x240 x.mp4", "record --fps ten x.mp4", "record", "--audio pulse record x.mp4",
                            "frames extra"})
        EXPECT_EQ(RunTool("recprobe", bad).exitCode, 2) << bad;
}

// At a 64 KB file-size limit the recording ends where the file is full: the
// probe is not killed by the limit's signal, the engine says so (-2) and the
// file plays up to its last whole fragment.
TEST(RecprobeRecord, AFileSizeLimitEndsTheRecordingWithAPlayableFile)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    testsupport::TempDir folder;
    testsupport::EnvGuard data("XDG_DATA_HOME", folder.str().c_str());
    const std::string file = folder.file("limited.mp4");
    const auto record = testsupport::RunToolUnderFileSizeLimit(
        "recprobe", "--audio fake record --size 640x480 --fps 15 --seconds 6 '" + file + "'", 64);
    EXPECT_EQ(record.exitCode, 2) << record.out;
    EXPECT_NE(record.out.find("StopEncode: -2\n"), std::string::npos) << record.out;
    EXPECT_NE(record.out.find("stream 0: video h264 640x480"), std::string::npos) << record.out;
    EXPECT_NE(record.out.find(", 0 decode errors"), std::string::npos) << record.out;
    EXPECT_EQ(record.out.find("decode errors\nstream 1: audio aac 44100 Hz 2 channels fltp, 6"), std::string::npos)
        << "cut short";
    EXPECT_LE(std::filesystem::file_size(file), 64u * 1024);
}
