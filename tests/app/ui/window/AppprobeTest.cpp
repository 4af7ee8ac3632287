#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <QImage>

#include "MediaReadback.h"
#include "platform/Folders.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace {

// Fresh settings, data and runtime folders and the simulated camera, for
// one run of the probe.
struct ProbeFolders {
    testsupport::TempDir root;
    testsupport::EnvGuard config{"XDG_CONFIG_HOME", (root.str() + "/config").c_str()};
    testsupport::EnvGuard data{"XDG_DATA_HOME", (root.str() + "/data").c_str()};
    testsupport::EnvGuard runtime{"XDG_RUNTIME_DIR", root.str().c_str()};
    testsupport::EnvGuard pictures{"XDG_PICTURES_DIR", (root.str() + "/pictures").c_str()};
    testsupport::EnvGuard tmp{"TMP", root.str().c_str()};
    testsupport::EnvGuard kolt{"LUMICOR_FAKE_KOLT", "1"};
};

// The real start-up on the simulated network camera, as a user starts the
// program: the window shows the camera's frames and can be photographed.
TEST(Appprobe, StartsLiveOnTheSimulatedCamera)
{
    ASSERT_TRUE(testsupport::ToolBuilt("appprobe"));
    const ProbeFolders folders;
    const testsupport::TempDir& root = folders.root;
    const std::string shot = root.file("window.png");
    const testsupport::ToolRun run = testsupport::RunTool("appprobe", "startup --seconds 1 --screenshot '" + shot + "'");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("first_frame_ms "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("max_gui_stall_ms "), std::string::npos) << run.out;

    const QImage window(QString::fromStdString(shot));
    ASSERT_FALSE(window.isNull());
    // The simulated desk fills the preview: far from the window's plain grey.
    const QColor middle = window.pixelColor(window.width() / 3, window.height() / 2);
    EXPECT_NE(middle, QColor(0xF3, 0xF3, 0xF3));
    // The settings were saved on the way out.
    EXPECT_FALSE(testsupport::ReadFileBytes(root.str() + "/config/Lumicor/Sys.ini").empty());
}

// A capture on the simulated camera, the program's own start-up: the file is
// written, the first tile opens it and the counter has moved on.
TEST(Appprobe, CapturesOnTheSimulatedCamera)
{
    ASSERT_TRUE(testsupport::ToolBuilt("appprobe"));
    const ProbeFolders folders;
    const testsupport::TempDir& root = folders.root;
    std::filesystem::create_directories(root.str() + "/config/Lumicor");
    testsupport::WriteFileBytes(root.str() + "/config/Lumicor/Sys.ini",
                                "[FILE]\nTypeofImageName=0\nPREFIX=IMG\nFOLDPATH=" + root.str() +
                                    "/scans\n[IMAGE]\nINDEX=7\nDATEFOLDER=0\n[SOUND]\nPlay=false\n");
    const testsupport::ToolRun run = testsupport::RunTool("appprobe", "startup --seconds 3 --capture");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("counter 8\n"), std::string::npos) << run.out;
    const std::string file = root.str() + "/scans/IMG00007.JPG";
    EXPECT_NE(run.out.find("tile " + file + "\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(run.out.find("capture_ms -1"), std::string::npos) << run.out;
}

// The record button on the simulated network camera, from a fresh start as a
// user presses it: ASF through the camera's own recording (no sound card
// here, so video alone), MP4 through the engine beside the fake audio. Both
// files read back with libavformat and last as long as the dialog recorded,
// by the probe's clock: how long that is depends on the machine's load.
TEST(Appprobe, RecordsAsfAndMp4FromTheRecordingDialog)
{
    ASSERT_TRUE(testsupport::ToolBuilt("appprobe"));
    struct Case {
        const char* name;
        const char* format;  // VDO_FORMAT
        const char* extension;
        const char* codec;
        // Against the least and the most the recording covered (recorded_ms).
        // ASF's pictures are stamped by the clock: half a second less at
        // most. MP4 ends at the next whole second of its video, which falls
        // behind the clock on a machine that cannot encode 1080p as fast as
        // it comes (so a second at least), and the pictures skipped
        // meanwhile can lengthen what the file states by a few periods.
        bool byTheClock;
        double aboveMost;  // seconds
        bool sound;  // ASF takes the first sound card, if the machine has one
    };
    const Case cases[] = {
        {"ASF", "0", ".asf", "wmv2", true, 0.6, false},
        {"MP4", "3", ".mp4", "h264", false, 1.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeFolders folders;
        const testsupport::TempDir& root = folders.root;
        std::filesystem::create_directories(root.str() + "/config/Lumicor");
        testsupport::WriteFileBytes(root.str() + "/config/Lumicor/Sys.ini",
                                    std::string("[FILE]\nTypeofImageName=0\nPREFIX=REC\nFOLDPATH=") + root.str() +
                                        "/clips\n[IMAGE]\nINDEX=3\nDATEFOLDER=0\nVDO_FORMAT=" + c.format +
                                        "\n[VIDEO]\nfps=15\nAudio=Fake Microphone\nDecoder=libx264\n"
                                        "[SOUND]\nPlay=false\n");
        const std::string engines = platform::ExecutableFolder() + "/fake-audio";
        const testsupport::ToolRun run =
            testsupport::RunTool("appprobe", "startup --seconds 1 --record 3 --engine-folder '" + engines + "'");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("record_dialog IDOK\n"), std::string::npos) << run.out;
        const std::string file = root.str() + "/clips/REC00003" + c.extension;
        EXPECT_NE(run.out.find("recording " + file + "\nboxes\nfirst_frame_ms"), std::string::npos)
            << "no message box: " << run.out;
        double leastMs = -1, mostMs = -1;
        const size_t span = run.out.find("recorded_ms ");
        ASSERT_NE(span, std::string::npos) << run.out;
        ASSERT_EQ(std::sscanf(run.out.c_str() + span, "recorded_ms %lf %lf", &leastMs, &mostMs), 2) << run.out;
        const double shortest = c.byTheClock ? leastMs / 1000 - 0.5 : 1.0;
        const double longest = mostMs / 1000 + c.aboveMost;
        const probe::MediaReport media = probe::ReadMedia(file);
        ASSERT_TRUE(media.opened) << media.error;
        bool video = false, sound = false;
        for (const probe::StreamReport& s : media.streams) {
            EXPECT_EQ(s.decodeErrors, 0);
            if (s.type == AVMEDIA_TYPE_AUDIO)
                sound = true;
            if (s.type != AVMEDIA_TYPE_VIDEO)
                continue;
            video = true;
            EXPECT_EQ(s.codec, c.codec);
            EXPECT_EQ(s.width, 1920) << "the camera's own size: the settings name none";
            EXPECT_GE(s.duration, shortest) << run.out;
            EXPECT_LE(s.duration, longest) << run.out;
            EXPECT_GE(s.frames, 1) << "pictures of the camera (how many depends on the machine's load)";
        }
        EXPECT_TRUE(video);
        if (c.sound) {
            EXPECT_TRUE(sound) << "the fake microphone's tone";
        }
        // No temporary file beside it.
        for (const auto& entry : std::filesystem::directory_iterator(root.str() + "/clips"))
            EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos) << entry.path();
    }
}

} // namespace
