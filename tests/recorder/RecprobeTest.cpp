// The recording probe as a user runs it.
#include <gtest/gtest.h>

#include "support/ToolRun.h"

using testsupport::RunTool;

TEST(Recprobe, ListsTheAudioInputsOfEitherAudioLibrary)
{
    ASSERT_TRUE(testsupport::ToolBuilt("recprobe"));
    const auto fake = RunTool("recprobe", "--audio fake devices");
    EXPECT_EQ(fake.exitCode, 0);
    EXPECT_EQ(fake.out, "Fake Microphone\n测试麦克风\n");

    const auto alsa = RunTool("recprobe", "devices");
    EXPECT_EQ(alsa.exitCode, 0);
    // rfind from position 0 matches only at the very start. The lines after "default" depend on
    // the machine.
    EXPECT_EQ(alsa.out.rfind("default\n", 0), 0u) << alsa.out;

    // An unknown audio library and a surplus argument both end with exit code 2.
    EXPECT_EQ(RunTool("recprobe", "--audio pulse devices").exitCode, 2);
    EXPECT_EQ(RunTool("recprobe", "devices extra").exitCode, 2);
}
