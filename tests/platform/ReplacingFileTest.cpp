/*
 * Saves over plain files, links and devices, then checks the bytes and the folder listing, so a
 * temporary file left behind fails a test as surely as wrong content does. A successful
 * CReplacingFile save goes Create, bytes written by the caller to WritePath, then Commit; going
 * out of scope without Commit drops them. WriteFileAtomically and WriteFileAtomic do the same work
 * in one call, the second telling more than yes or no.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/ReplacingFile.h"
#include "support/TempDir.h"

using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace fs = std::filesystem;

TEST(ReplacingFile, CommitReplacesAndKeepsPermissionsAndLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.png");
    WriteFileBytes(real, "old");
    // A mode unlike what a new file usually gets (0644 under umask 022, 0600 from mkstemp), so a
    // replacement that did not take over the old mode would show.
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
    EXPECT_EQ(ListFolder(dir.str()), "link.png\nreal.png\n");
}

TEST(ReplacingFile, UncommittedWritesVanish)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.jpg"), "old");
    {
        // The inner scope matters: its end runs the destructor with no Commit made, and only after
        // that are the folder and the old bytes checked.
        CReplacingFile file(dir.file("a.jpg"));
        ASSERT_TRUE(file.Create());
        WriteFileBytes(file.WritePath(), "half");
    }
    EXPECT_EQ(ReadFileBytes(dir.file("a.jpg")), "old");
    EXPECT_EQ(ListFolder(dir.str()), "a.jpg\n");

    // Create itself has to fail here, before a caller spends work on writing bytes that could
    // never be put in place.
    CReplacingFile missingFolder(dir.file("none/a.jpg"));
    EXPECT_FALSE(missingFolder.Create());
    // A device is written where it is: nothing can be renamed over it.
    CReplacingFile device("/dev/null");
    ASSERT_TRUE(device.Create());
    EXPECT_EQ(device.WritePath(), "/dev/null");
    EXPECT_TRUE(device.Commit());
}

TEST(ReplacingFile, TheNextSaveSweepsOurStaleTemporaryFiles)
{
    // What a save killed mid-write leaves behind, a fresh one of another save
    // still running, and files that are not ours.
    struct Entry { const char* name; long ageSeconds; bool kept; };
    const Entry entries[] = {
        {".lmcAb3dE9~out.pdf", 2 * 3600, false},
        {".lmcQwErTy~Sys.ini", 3601 + 60, false},
        {".lmcZZZZZZ~busy.jpg", 60, true},
        {".lmcA-b~odd.jpg", 2 * 3600, true},
        {".hidden~x.jpg", 2 * 3600, true},
        {"photo.jpg", 2 * 3600, true},
    };
    struct SaveCase { const char* name; std::function<bool(const std::string&)> save; };
    const SaveCase saves[] = {
        {"CReplacingFile", [](const std::string& path) {
             CReplacingFile file(path);
             if (!file.Create())
                 return false;
             WriteFileBytes(file.WritePath(), "data");
             return file.Commit();
         }},
        {"WriteFileAtomic", [](const std::string& path) { return platform::WriteFileAtomically(path, "data"); }},
    };
    for (const SaveCase& save : saves) {
        // A fresh folder for each way of saving, since the first sweep would leave the second
        // nothing to remove.
        TempDir dir;
        std::vector<std::string> kept = {"new.jpg"};
        for (const Entry& e : entries) {
            WriteFileBytes(dir.file(e.name), "x");
            // Set after the write, which would otherwise move the time back to now.
            fs::last_write_time(dir.file(e.name), fs::file_time_type::clock::now() - std::chrono::seconds(e.ageSeconds));
            if (e.kept)
                kept.push_back(e.name);
        }
        ASSERT_TRUE(save.save(dir.file("new.jpg"))) << save.name;
        // ListFolder gives sorted names, one to a line, so the expected text here is
        // .hidden~x.jpg, .lmcA-b~odd.jpg, .lmcZZZZZZ~busy.jpg, new.jpg, photo.jpg.
        std::sort(kept.begin(), kept.end());
        std::string expected;
        for (const std::string& name : kept)
            expected += name + "\n";
        EXPECT_EQ(ListFolder(dir.str()), expected) << save.name;
    }
}

TEST(ReplacingFile, WriteFileAtomicWritesADeviceInPlace)
{
    EXPECT_TRUE(platform::WriteFileAtomically("/dev/null", "bytes"));
    // Every write to /dev/full fails with ENOSPC. The failure must be reported, and the device
    // must still be a device afterwards, not a regular file renamed over it.
    EXPECT_EQ(platform::WriteFileAtomic("/dev/full", "bytes"), platform::AtomicWriteResult::NotWritten);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
