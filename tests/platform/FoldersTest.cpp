/*
 * Sets environment variables through scoped guards and checks the folder each lookup builds from
 * them, including the fallbacks when a variable is absent or empty.
 */
#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "support/TempDir.h"

using testsupport::EnvGuard;

TEST(Folders, FollowTheEnvironment)
{
    EnvGuard home("HOME", "/home/tester");
    {
        EnvGuard cfg("XDG_CONFIG_HOME", "/x/cfg");
        EnvGuard data("XDG_DATA_HOME", "/x/data");
        EXPECT_EQ(platform::UserAppDataFolder(), "/x/cfg/Lumicor");
        EXPECT_EQ(platform::CommonAppDataFolder(), "/x/data");
    }
    EnvGuard cfg("XDG_CONFIG_HOME", nullptr);
    // An empty value counts like a missing one, so the path is built from HOME again.
    EnvGuard data("XDG_DATA_HOME", "");
    EXPECT_EQ(platform::UserAppDataFolder(), "/home/tester/.config/Lumicor");
    EXPECT_EQ(platform::CommonAppDataFolder(), "/home/tester/.local/share");
}

TEST(Folders, TempFolderPrefersTmpThenTmpdir)
{
    EnvGuard tmp("TMP", "/t1");
    EnvGuard tmpdir("TMPDIR", "/t2");
    EXPECT_EQ(platform::TempFolder(), "/t1");
    EnvGuard tmp2("TMP", nullptr);
    EXPECT_EQ(platform::TempFolder(), "/t2");
    EnvGuard tmpdir2("TMPDIR", nullptr);
    EXPECT_EQ(platform::TempFolder(), "/tmp");
}

TEST(Folders, ModuleFolderOfOwnCodeIsTheExecutableFolder)
{
    std::string exe = platform::ExecutableFolder();
    ASSERT_FALSE(exe.empty());
    // The address of a function linked into this program must lead back to the program's own
    // folder.
    EXPECT_EQ(platform::ModuleFolderOf(reinterpret_cast<const void*>(&platform::ExecutableFolder)), exe);
}
