/*
 * Checks that CreateWorkFolder makes its folder below XDG_DATA_HOME, makes it the current
 * directory and returns its path with a trailing slash. On failure it must return an empty text
 * and leave the current directory alone. Both the environment and the current directory belong to
 * the whole process, so guards hold the changes each test makes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/WorkFolder.h"
#include "support/TempDir.h"

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// Widens byte by byte, which is right only for ASCII paths.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Restores the process's current directory.
class KeepCurrentDir {
public:
    KeepCurrentDir() : m_old(std::filesystem::current_path()) {}
    ~KeepCurrentDir() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

} // namespace

TEST(WorkFolder, MadeAndEnteredThenOnlyEntered)
{
    KeepCurrentDir keep;
    TempDir dir;
    // Two levels are missing here, so the call has to create the whole chain of folders.
    const std::string data = dir.file("data/share");  // not there yet
    EnvGuard xdg("XDG_DATA_HOME", data.c_str());
    const std::string folder = data + "/Brenholt Software/";

    EXPECT_EQ(CreateWorkFolder(), W(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The path ends in a slash, so parent_path() only drops that slash and still names the folder
    // itself.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder).parent_path());

    // A second start finds the folder, with what the first left in it.
    testsupport::WriteFileBytes(folder + "log.log", "kept");
    // Steps out of the folder first, so the next check proves that the second call enters it
    // again.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(CreateWorkFolder(), W(folder));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder).parent_path());
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "log.log"), "kept");

    // A data folder given with a trailing '/' gets no second one.
    EnvGuard slash("XDG_DATA_HOME", (data + "/").c_str());
    EXPECT_EQ(CreateWorkFolder(), W(folder));
}

TEST(WorkFolder, AFolderThatCannotBeMadeGivesNothing)
{
    KeepCurrentDir keep;
    TempDir dir;
    // Starts from a known directory, so the checks below can show that a failed call did not move
    // away from it.
    std::filesystem::current_path(dir.path());

    testsupport::WriteFileBytes(dir.file("file"), "");
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"a file where the data folder should be", dir.file("file")},
        {"the process file system, where nobody makes folders", "/proc"},
    };
    for (const auto& c : cases) {
        EnvGuard xdg("XDG_DATA_HOME", c.data.c_str());
        EXPECT_EQ(CreateWorkFolder(), L"") << c.name;
        EXPECT_EQ(std::filesystem::current_path(), dir.path()) << c.name;
    }

    // A read-only data folder; the superuser writes anywhere, so only others see it fail.
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    // Mode 0555 lets the folder be entered and listed, but nothing can be created in it.
    chmod(locked.c_str(), 0555);
    if (geteuid() != 0) {
        EnvGuard xdg("XDG_DATA_HOME", locked.c_str());
        EXPECT_EQ(CreateWorkFolder(), L"");
        EXPECT_EQ(std::filesystem::current_path(), dir.path());
    }
    chmod(locked.c_str(), 0755);
}
