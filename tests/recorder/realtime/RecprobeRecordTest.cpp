// recprobe's recording commands as a user runs them, over the fake audio.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "MediaReadback.h"
#include "SyntheticFrames.h"
#include "platform/TempSiblingFile.h"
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

namespace {

// The file a recording into name is being written to: name itself, or the
// temporary file beside it; empty while there is none.
std::string FileBeingWritten(const testsupport::TempDir& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string found = entry.path().filename().string();
        if (platform::tempsibling::IsTempName(found) && found.size() > name.size() &&
            found.compare(found.size() - name.size(), name.size(), name) == 0)
            return entry.path().string();
    }
    return std::filesystem::exists(folder.file(name)) ? folder.file(name) : std::string();
}

} // namespace

// A recording over an older file of its name is written beside it and takes
// the name once finished: one that fails (too little room for a fragment) or
// whose probe is killed leaves the older file byte for byte. A new name is
// written in place from the start, so a killed recording keeps its fragments.
TEST(RecprobeRecord, AnOlderFileOfTheNameOutlivesAFailedOrKilledRecording)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    const std::string older = "an older recording of that name";
    enum class End { Finished, TooLittleRoom, Killed };
    struct Case {
        const char* name;
        bool overOlder;
        End end;
    };
    const Case cases[] = {
        {"finished over an older file", true, End::Finished},
        {"failing over an older file", true, End::TooLittleRoom},
        {"killed over an older file", true, End::Killed},
        {"killed under a new name", false, End::Killed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        testsupport::EnvGuard data("XDG_DATA_HOME", folder.str().c_str());
        const std::string file = folder.file("take.mp4");
        if (c.overOlder)
            testsupport::WriteFileBytes(file, older);
        const std::string options = "--audio fake record --size 320x240 --fps 15 ";
        if (c.end == End::Finished) {
            EXPECT_EQ(RunTool("recprobe", options + "--seconds 2 '" + file + "'").exitCode, 0);
        } else if (c.end == End::TooLittleRoom) {
            const auto run = testsupport::RunToolUnderFileSizeLimit("recprobe", options + "--seconds 3 '" + file + "'", 2);
            EXPECT_EQ(run.exitCode, 2) << run.out;
        } else {
            testsupport::BackgroundTool probe("recprobe", {"--audio", "fake", "record", "--size", "320x240", "--fps",
                                                           "15", "--seconds", "60", file});
            // Killed once a few fragments are in the file (a hang check bounds the wait).
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                const std::string written = FileBeingWritten(folder, "take.mp4");
                std::error_code error;
                if (!written.empty() && (written != file || !c.overOlder) &&
                    std::filesystem::file_size(written, error) > 40000 && !error)
                    break;
                ASSERT_TRUE(probe.Running()) << "the probe ended before it was killed";
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "nothing was written";
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            probe.Kill(SIGKILL);
        }
        const bool replaced = c.end == End::Finished || !c.overOlder;
        if (!replaced) {
            EXPECT_EQ(testsupport::ReadFileBytes(file), older);
            continue;
        }
        const probe::MediaReport report = probe::ReadMedia(file);
        ASSERT_TRUE(report.opened) << report.error;
        ASSERT_FALSE(report.streams.empty());
        EXPECT_EQ(report.streams[0].codec, "h264");
        EXPECT_GT(report.streams[0].frames, 10);
        if (c.end == End::Finished)
            EXPECT_EQ(testsupport::ListFolder(folder.str()), "Viewstead\ntake.mp4\n") << "no temporary file";
    }
}
