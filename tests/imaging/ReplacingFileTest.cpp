/*
 * Checks how a file is replaced through a separate path that takes over the target only on commit.
 * Each case creates the replacement, writes through WritePath() and then commits or lets the
 * object go. The inner scopes end the object's life before the folder is inspected, so its
 * destructor has run by then.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ImagingTestSupport.h"
#include "imaging/ReplacingFile.h"
#include "support/TempDir.h"

using imagingtest::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace fs = std::filesystem;

TEST(ReplacingFile, CommitReplacesAndKeepsPermissionsAndLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.png");
    WriteFileBytes(real, "old");
    // Set explicitly because the umask shapes the mode of a new file; 0640 must survive the swap.
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir.file("link.png"));
    {
        CReplacingFile file(dir.file("link.png"));
        ASSERT_TRUE(file.Create());
        EXPECT_NE(file.WritePath(), real);
        EXPECT_EQ(fs::path(file.WritePath()).extension(), ".png"); // writers that go by extension still work
        WriteFileBytes(file.WritePath(), "new");
        EXPECT_EQ(ReadFileBytes(real), "old"); // nothing shows before the commit
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(ReadFileBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The exact listing also proves that no temporary file stays behind.
    EXPECT_EQ(ListFolder(dir.str()), "link.png\nreal.png\n");
}

TEST(ReplacingFile, UncommittedWritesVanish)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.jpg"), "old");
    {
        CReplacingFile file(dir.file("a.jpg"));
        ASSERT_TRUE(file.Create());
        WriteFileBytes(file.WritePath(), "half");
    }
    EXPECT_EQ(ReadFileBytes(dir.file("a.jpg")), "old");
    EXPECT_EQ(ListFolder(dir.str()), "a.jpg\n");

    // Create() has to fail here, as the parent folder "none" does not exist.
    CReplacingFile missingFolder(dir.file("none/a.jpg"));
    EXPECT_FALSE(missingFolder.Create());
    // A device is written where it is: nothing can be renamed over it.
    CReplacingFile device("/dev/null");
    ASSERT_TRUE(device.Create());
    EXPECT_EQ(device.WritePath(), "/dev/null");
    EXPECT_TRUE(device.Commit());
}
