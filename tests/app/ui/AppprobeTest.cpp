#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QImage>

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

} // namespace
