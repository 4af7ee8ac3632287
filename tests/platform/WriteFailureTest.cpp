// Why a replacement failed: the errno a full disk, a process's file size
// limit and a folder that takes no file leave, and the cause each is told as.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/WriteFailure.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"

using platform::WriteCause;
using testsupport::ListFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(WriteFailure, EachErrnoNamesItsCause)
{
    // The described text is only the start of the message; the system's own wording for the errno
    // has to follow somewhere in it.
    struct Case {
        int error;
        WriteCause cause;
        const char* described;
    };
    const Case cases[] = {
        {ENOSPC, WriteCause::DiskFull, "disk full ("},
        {EDQUOT, WriteCause::DiskFull, "disk full ("},
        {EFBIG, WriteCause::FileTooLarge, "file too large ("},
        {EACCES, WriteCause::FolderNotWritable, "folder not writable ("},
        {EPERM, WriteCause::FolderNotWritable, "folder not writable ("},
        {EROFS, WriteCause::FolderNotWritable, "folder not writable ("},
        {EIO, WriteCause::SystemError, ""},
        {0, WriteCause::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const platform::WriteFailure failure = platform::FailureFromErrno(c.error);
        EXPECT_EQ(failure.cause, c.cause);
        const std::string text = platform::DescribeFailure(failure);
        // With an empty prefix this holds for every text, so EIO is really tested by the search
        // for strerror's wording and 0 by the comparison with an empty string.
        EXPECT_EQ(text.rfind(c.described, 0), 0u) << text;
        if (c.error != 0)
            EXPECT_NE(text.find(std::strerror(c.error)), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
    }
    // The flag picks the wording: true speaks of height and rows, false of width and columns. The
    // limit is printed as given.
    EXPECT_EQ(platform::DescribeFailure(platform::TooLargeForFormat(true, "JPEG", 65500)),
              "too tall for JPEG: at most 65500 rows");
    EXPECT_EQ(platform::DescribeFailure(platform::TooLargeForFormat(false, "TGA", 65535)),
              "too wide for TGA: at most 65535 columns");
}

TEST(WriteFailure, TheFirstCauseFoundIsKept)
{
    platform::WriteFailure why;
    // An errno of 0 says nothing, so it must not take the place reserved for the first real cause.
    platform::NoteErrno(&why, 0);
    EXPECT_EQ(why.cause, WriteCause::Unknown);
    platform::NoteErrno(&why, ENOSPC);
    platform::NoteErrno(&why, EACCES);  // a clean-up's failure after the first
    EXPECT_EQ(why.cause, WriteCause::DiskFull);
    EXPECT_EQ(why.error, ENOSPC);
    platform::NoteErrno(nullptr, ENOSPC);  // a caller that does not ask
}

// A replacement that fails leaves errno saying why, the older file whole and
// no temporary file behind.
TEST(WriteFailure, AFailedReplacementSaysWhyAndKeepsTheOlderFile)
{
    // 256 KiB is more than both the 64 KiB tmpfs and the 4096-byte limit can take, so those writes
    // are bound to fail.
    const std::string bytes(256 * 1024, 'n');
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"a full disk", ENOSPC},
        {"the process's file size limit", EFBIG},
        {"a folder that takes no file", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir plain;
        testsupport::SmallTmpfs small(64 * 1024);
        std::string folder = plain.str();
        if (c.error == ENOSPC) {
            if (!small.ok()) {
                std::printf("skipped: no tmpfs can be mounted here\n");
                // Only this case is passed over; GTEST_SKIP would leave the test function and drop
                // the remaining cases with it.
                continue;
            }
            folder = small.str();
        }
        const std::string path = folder + "/page.bin";
        // Written before any limit or refusal is in force, so that the older file is really there
        // to be kept.
        WriteFileBytes(path, "older");
        errno = 0;
        platform::AtomicWriteResult result = platform::AtomicWriteResult::Ok;
        if (c.error == EFBIG) {
            // Lives only in this block, so the limit covers the replacement and not the checks
            // after it.
            testsupport::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            result = platform::WriteFileAtomic(path, bytes);
        } else if (c.error == EACCES) {
            testsupport::FolderRefusal refusal(folder);
            if (!refusal.ok()) {
                std::printf("skipped: this process cannot be refused a file\n");
                continue;
            }
            result = platform::WriteFileAtomic(path, bytes);
        } else {
            result = platform::WriteFileAtomic(path, bytes);
        }
        // Copied before the checks, whose own system calls may change errno. The limit and refusal
        // objects have been destroyed by this point, so their destructors must leave errno as the
        // write set it.
        const int error = errno;
        EXPECT_NE(result, platform::AtomicWriteResult::Ok);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(ReadFileBytes(path), "older");
        EXPECT_EQ(ListFolder(folder), "page.bin\n");
    }
}
