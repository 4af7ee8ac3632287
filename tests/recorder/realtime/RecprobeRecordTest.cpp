// recprobe's recording commands as a user runs them, over the fake audio.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <utility>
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

// The engine's log of a run whose data folder is folder.
std::string ReadLog(const testsupport::TempDir& folder)
{
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "Viewstead"))
        all += testsupport::ReadFileBytes(entry.path().string());
    return all;
}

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
// the name once finished. One that fails never replaces the older file, which
// stays byte for byte: what it recorded (its whole fragments) is kept beside
// it as "take (1).mp4", which the probe reads back, and with too little room
// for a fragment nothing is kept. One whose probe is killed stays hidden, and
// the next recording started in that folder gives it that name (logged). A
// new name is written in place from the start, so a killed recording keeps
// its fragments under it.
TEST(RecprobeRecord, AnOlderFileOfTheNameOutlivesAFailedOrKilledRecording)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    const std::string older = "an older recording of that name";
    enum class End { Finished, Full, TooLittleRoom, Killed };
    struct Case {
        const char* name;
        bool overOlder;
        End end;
        const char* recorded;  // the file that holds the recording afterwards; empty: none
    };
    const Case cases[] = {
        {"finished over an older file", true, End::Finished, "take.mp4"},
        {"full over an older file", true, End::Full, "take (1).mp4"},
        {"failing over an older file", true, End::TooLittleRoom, ""},
        {"killed over an older file", true, End::Killed, "take (1).mp4"},
        {"killed under a new name", false, End::Killed, "take.mp4"},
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
        } else if (c.end == End::Full || c.end == End::TooLittleRoom) {
            const auto run = testsupport::RunToolUnderFileSizeLimit(
                "recprobe", options + "--seconds 3 '" + file + "'", c.end == End::Full ? 64 : 2);
            EXPECT_EQ(run.exitCode, 2) << run.out;
            if (*c.recorded) {
                EXPECT_NE(run.out.find("kept beside the older file as: " + folder.file(c.recorded)), std::string::npos)
                    << run.out;
            }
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
            if (c.overOlder) {
                EXPECT_EQ(testsupport::ReadFileBytes(file), older);
                // The next start in the folder.
                EXPECT_EQ(RunTool("recprobe", options + "--seconds 1 '" + folder.file("next.mp4") + "'").exitCode, 0);
                EXPECT_NE(ReadLog(folder).find("is kept as '" + folder.file(c.recorded) + "'"), std::string::npos)
                    << ReadLog(folder);
                std::filesystem::remove(folder.file("next.mp4"));
            }
        }
        if (c.end != End::Finished && c.overOlder) {
            EXPECT_EQ(testsupport::ReadFileBytes(file), older);
        }
        const std::string part = *c.recorded && std::string(c.recorded) != "take.mp4" ? c.recorded : "";
        const std::string names = part.empty() ? "" : part + "\n";
        EXPECT_EQ(testsupport::ListFolder(folder.str()), "Viewstead\n" + names + "take.mp4\n") << "no hidden file";
        if (!*c.recorded)
            continue;
        const probe::MediaReport report = probe::ReadMedia(folder.file(c.recorded));
        ASSERT_TRUE(report.opened) << report.error;
        ASSERT_FALSE(report.streams.empty());
        EXPECT_EQ(report.streams[0].codec, "h264");
        EXPECT_GT(report.streams[0].frames, c.end == End::Full ? 0 : 10);
    }
}

// Two recordings into one name at once, each in its own process: neither
// replaces the other, whichever ends first. The first, under the new name,
// keeps it; the second, which found the first's file being written there,
// is kept beside it, says so and logs why. Each file plays for as long as
// its recording ran.
TEST(RecprobeRecord, TwoRecordingsIntoOneNameAtOnceAreBothKept)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    struct Case {
        const char* name;
        int firstSeconds, secondSeconds;
    };
    // Wide margins: a loaded machine takes seconds to start a process.
    const Case cases[] = {
        {"the second ends while the first still records", 12, 2},
        {"the first ends while the second still records", 6, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        testsupport::TempDir data;
        testsupport::EnvGuard logs("XDG_DATA_HOME", data.str().c_str());
        const std::string file = folder.file("race.mp4");
        const std::string options = "--audio fake record --size 160x120 --fps 15 ";
        auto first = std::async(std::launch::async, [&] {
            return RunTool("recprobe", options + "--seconds " + std::to_string(c.firstSeconds) + " '" + file + "'");
        });
        // The second starts once the first writes under the name.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code error;
        while (!(std::filesystem::exists(file, error) && std::filesystem::file_size(file, error) > 0) &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(file)) << "the first never wrote";
        auto second = std::async(std::launch::async, [&] {
            return RunTool("recprobe", options + "--seconds " + std::to_string(c.secondSeconds) + " '" + file + "'");
        });
        // The second's file beside the name appears while the first still records.
        while (testsupport::ListFolder(folder.str()).find(".lmc") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp + std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the recordings did not overlap";
        const testsupport::ToolRun a = first.get();
        const testsupport::ToolRun b = second.get();
        EXPECT_EQ(a.exitCode, 0) << a.out;
        EXPECT_EQ(b.exitCode, 0) << b.out;
        EXPECT_EQ(a.out.find("kept beside"), std::string::npos) << a.out;
        const std::string kept = folder.file("race (1).mp4");
        EXPECT_NE(b.out.find("kept beside the older file as: " + kept), std::string::npos) << b.out;
        EXPECT_NE(ReadLog(data).find("Another file took the name '" + file + "' meanwhile: it stays, the recording "
                                     "is kept as '" + kept + "'"),
                  std::string::npos)
            << ReadLog(data);
        EXPECT_EQ(testsupport::ListFolder(folder.str()), "race (1).mp4\nrace.mp4\n") << "no hidden file";
        for (const auto& [path, seconds] : {std::pair{file, c.firstSeconds}, std::pair{kept, c.secondSeconds}}) {
            SCOPED_TRACE(path);
            const probe::MediaReport report = probe::ReadMedia(path);
            ASSERT_TRUE(report.opened) << report.error;
            ASSERT_FALSE(report.streams.empty());
            EXPECT_EQ(report.streams[0].codec, "h264");
            EXPECT_EQ(report.streams[0].decodeErrors, 0);
            EXPECT_GT(report.streams[0].frames, 15 * (seconds - 1)) << "the whole recording";
            EXPECT_NEAR(report.streams[0].duration, seconds, 0.5);
        }
    }
}
