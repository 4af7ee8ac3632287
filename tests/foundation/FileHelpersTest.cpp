/*
 * Checks how paths are split and classified, and how the helpers create folders and read or write
 * whole files, using real files in temporary folders. A write has to be all or nothing: the target
 * ends up with the new contents or keeps the old ones, and directory entries are counted to show
 * that no temporary file remains. Failures are compared with particular status codes, so the cause
 * is checked as well as the failure.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "foundation/FileHelpers.h"
#include "foundation/PathInfo.h"
#include "foundation/StatusCodes.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(PathInfo, SplitTable)
{
    struct Case {
        const char* path;
        const char* full;
        const char* folder;
        const char* file;
        const char* stem;
        const char* title;
        const char* ext;
        const char* suffixes;
    };
    // Stem and Suffixes split at the first dot, Title and Extension at the last: "b.tar.gz" gives
    // "b" and "tar.gz", then "b.tar" and "gz". A name without a dot leaves all four empty, and a
    // path without a folder leaves every field empty.
    const Case cases[] = {
        {"C:\\a\\b.tar.gz", "C:/a/b.tar.gz", "C:/a", "b.tar.gz", "b", "b.tar", "gz", "tar.gz"},
        {"/home/u/scan.jpg", "/home/u/scan.jpg", "/home/u", "scan.jpg", "scan", "scan", "jpg", "jpg"},
        {"/home/u/README", "/home/u/README", "/home/u", "README", "", "", "", ""},
        {"/x/name.", "/x/name.", "/x", "name.", "name", "name", "", ""},
        {"bare.jpg", "", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        CPathInfo p(c.path);
        EXPECT_EQ(p.FullPath, c.full) << c.path;
        EXPECT_EQ(p.Folder, c.folder) << c.path;
        EXPECT_EQ(p.FileName, c.file) << c.path;
        EXPECT_EQ(p.Stem, c.stem) << c.path;
        EXPECT_EQ(p.Title, c.title) << c.path;
        EXPECT_EQ(p.Extension, c.ext) << c.path;
        EXPECT_EQ(p.Suffixes, c.suffixes) << c.path;
    }
}

TEST(PathInfo, FileTypeTable)
{
    struct Case {
        const char* path;
        int type;
    };
    // Case is ignored. An extension that is not known gives -2, while a missing or empty one, or a
    // path without a folder, gives -1.
    const Case cases[] = {
        {"/a/x.JPEG", 0}, {"/a/x.jpg", 0},   {"/a/x.bmp", 1},   {"/a/x.Png", 2},  {"/a/x.gif", 3},
        {"/a/x.tga", 4},  {"/a/x.ras", 5},   {"/a/x.pcx", 6},   {"/a/x.tif", 7},  {"/a/x.TIFF", 7},
        {"/a/x.raw", 9},  {"/a/x.pdf", 100}, {"/a/x.asf", 200}, {"/a/x.avi", 201}, {"/a/x.mp4", 202},
        {"/a/x.wmv", 203}, {"/a/x.txt", 300}, {"/a/x.doc", 400}, {"/a/x.docx", 400}, {"/a/x.xls", 401},
        {"/a/x.xlsx", 401}, {"/a/x.rar", 500}, {"/a/x.zip", 500}, {"/a/x.exe", 501}, {"/a/x.webp", -2},
        {"/a/x.", -1},    {"bare.jpg", -1},  {"/a/noext", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPathInfo(c.path).GetFileType(), c.type) << c.path;
}

TEST(PathInfo, SecondOpenForAppendKeepsTheFirstHandle)
{
    TempDir dir;
    CPathInfo p(dir.file("log.txt"));
    ASSERT_TRUE(p.OpenForAppend());
    const int first = p.Handle();
    EXPECT_FALSE(p.OpenForAppend());
    // The same handle shows that the refused call neither closed nor replaced the file already
    // open.
    EXPECT_EQ(p.Handle(), first);
    EXPECT_TRUE(FileExists(dir.file("log.txt")));
}

TEST(FileHelpers, CreateFolders)
{
    TempDir dir;
    // The count of letters makes up for the temporary folder's own length: with 20 characters
    // there, 240 letters and one slash bring the total to 261.
    const std::string longPath = dir.str() + "/" + std::string(261 - dir.str().size() - 1, 'a');
    ASSERT_EQ(longPath.size(), 261u);
    EXPECT_EQ(CreateFolders(longPath + "/x"), status::kPathTooLong);

    // The last part is taken as a file name and not created, unless the path ends in a slash as in
    // "d/e/" below.
    EXPECT_EQ(CreateFolders(dir.file("a/b/c.jpg")), status::kOk);
    EXPECT_TRUE(FileExists(dir.file("a/b")));
    EXPECT_FALSE(FileExists(dir.file("a/b/c.jpg")));

    EXPECT_EQ(CreateFolders(dir.file("d/e/")), status::kOk);
    EXPECT_TRUE(FileExists(dir.file("d/e")));

    WriteFileBytes(dir.file("plain"), "x");
    EXPECT_EQ(CreateFolders(dir.file("plain/sub/f.jpg")), status::kFolderNotCreated);
}

TEST(FileHelpers, ReadWholeFile)
{
    TempDir dir;
    char buf[16] = {};
    int got = -1;
    EXPECT_EQ(ReadWholeFile(buf, sizeof(buf), dir.file("missing"), &got), status::kFileMissing);
    WriteFileBytes(dir.file("empty"), "");
    // An empty file has a status of its own, so a caller can tell it from a missing one.
    EXPECT_EQ(ReadWholeFile(buf, sizeof(buf), dir.file("empty"), &got), status::kNothingReadOrWritten);
    WriteFileBytes(dir.file("five"), "12345");
    EXPECT_EQ(ReadWholeFile(buf, sizeof(buf), dir.file("five"), &got), status::kOk);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::string(buf, 5), "12345");
    // A file larger than the buffer is cut and still reported as kOk, so success alone does not
    // mean that the whole file was read.
    EXPECT_EQ(ReadWholeFile(buf, 3, dir.file("five"), &got), status::kOk);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(FileSize(dir.file("five")), 5);
    EXPECT_EQ(FileSize(dir.file("missing")), 0);
    // A folder gives 0 just as a missing or empty file does, so 0 does not tell them apart.
    EXPECT_EQ(FileSize(dir.str()), 0);
}

TEST(FileHelpers, WriteWholeFileReplacesContentsAndCreatesFolders)
{
    TempDir dir;
    const std::string path = dir.file("sub/out.bin");
    // The first contents are longer than the second, so a write that failed to shorten the file
    // would leave 90 old bytes at the end.
    EXPECT_EQ(WriteWholeFile(std::string(100, 'a').data(), 100, path), status::kOk);
    EXPECT_EQ(WriteWholeFile("0123456789", 10, path), status::kOk);
    EXPECT_EQ(ReadFileBytes(path), "0123456789");
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.file("sub")))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileHelpers, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string old(100, 'o');
    const std::string path = dir.file("keep.bin");
    WriteFileBytes(path, old);

    // A folder where the file should go, and a file where a folder should go.
    std::filesystem::create_directory(dir.file("isdir"));
    EXPECT_EQ(WriteWholeFile("x", 1, dir.file("isdir")), status::kFileNotOpened);
    WriteFileBytes(dir.file("plain"), "p");
    EXPECT_EQ(WriteWholeFile("x", 1, dir.file("plain/keep.bin")), status::kFolderNotCreated);

    // A write cut short by the file-size limit (root ignores permissions, not this).
    struct sigaction ignore{}, previous{};
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 50;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string big(1000, 'n');
    const int rc = WriteWholeFile(big.data(), static_cast<int>(big.size()), path);
    // The limit holds for the whole process, so it is put back before the checks, which may
    // themselves write output to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(rc, status::kNothingReadOrWritten);
    EXPECT_EQ(ReadFileBytes(path), old);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3);  // keep.bin, isdir, plain: no temporary left behind
}

TEST(FileHelpers, WriteKeepsPermissionsOfTheReplacedFile)
{
    TempDir dir;
    const std::string path = dir.file("mode.bin");
    WriteFileBytes(path, "old");
    // 0640 differs from the 0644 that a new file usually gets and from the 0600 of a typical
    // temporary file, so it can only come from the replaced file.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(WriteWholeFile("new", 3, path), status::kOk);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileHelpers, ModuleFolderEndsInSlash)
{
    const std::string folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    // With the closing slash a caller can append a file name directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(FileExists(folder));
    EXPECT_NE(GetSelfModuleHandle(), nullptr);
}
