// Replacing through a temporary sibling: the links every replacement follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/ReplacingFile.h"
#include "platform/TempSiblingFile.h"
#include "support/TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace fs = std::filesystem;
namespace ts = platform::tempsibling;

namespace {

ts::Target Resolved(const std::string& path)
{
    ts::Target target;
    EXPECT_TRUE(ts::Resolve(path, target)) << path;
    return target;
}

} // namespace

// A link whose destination does not exist yet: the destination is written,
// the link stays a link, for stills and recordings alike.
TEST(TempSiblingFile, ADanglingLinkHasItsDestinationWritten)
{
    struct Case {
        const char* name;
        std::string link;         // made in the folder, pointing at...
        std::string destination;  // ...this, relative to the folder or absolute
        std::string written;      // the file that gets the bytes, relative to the folder
    };
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    const Case cases[] = {
        {"relative", "rel.png", "sub/new.png", "sub/new.png"},
        {"absolute", "abs.png", dir.file("abs-target.png"), "abs-target.png"},
        {"through a second link", "chain.png", "second.png", "end.png"},
    };
    fs::create_symlink("end.png", dir.file("second.png"));
    const std::function<bool(const std::string&)> saves[] = {
        [](const std::string& path) { return platform::WriteFileAtomically(path, "data"); },
        [](const std::string& path) {
            CReplacingFile file(path);
            if (!file.Create())
                return false;
            WriteFileBytes(file.WritePath(), "data");
            return file.Commit();
        },
        [](const std::string& path) {
            const ts::Target target = Resolved(path);
            std::string written;
            const int fd = ts::CreateInPlaceOrBeside(target, written);
            if (fd < 0)
                return false;
            const bool whole = ::write(fd, "data", 4) == 4;
            ::close(fd);
            return whole && written == target.path;
        },
    };
    for (const auto& save : saves) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            fs::create_symlink(c.destination, dir.file(c.link));
            ASSERT_TRUE(save(dir.file(c.link)));
            EXPECT_TRUE(fs::is_symlink(dir.file(c.link))) << "the link stays";
            EXPECT_EQ(ReadFileBytes(dir.file(c.written)), "data");
            fs::remove(dir.file(c.link));
            fs::remove(dir.file(c.written));
        }
    }
    // Links in a loop name no file.
    fs::create_symlink("loop-b.png", dir.file("loop-a.png"));
    fs::create_symlink("loop-a.png", dir.file("loop-b.png"));
    ts::Target target;
    EXPECT_FALSE(ts::Resolve(dir.file("loop-a.png"), target));
    EXPECT_FALSE(platform::WriteFileAtomically(dir.file("loop-a.png"), "data"));
}
