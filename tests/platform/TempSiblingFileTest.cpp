// The recordings' way through a temporary sibling: where a recording is
// written, where it is kept when it cannot take an older file's name, what a
// killed one is given; and the links every replacement follows.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/file.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/RecordingWriter.h"
#include "platform/ReplacingFile.h"
#include "platform/TempSiblingFile.h"
#include "support/FolderRefusal.h"
#include "support/TempDir.h"

using testsupport::ListFolder;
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

// Another open file's lock on path, as a recording holds its temporary.
bool LockedElsewhere(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0)
        ::close(fd);
    return locked;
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
            ts::RecordingFile file;
            if (!ts::CreateInPlaceOrBeside(Resolved(path), file))
                return false;
            const bool written = ::write(file.fd, "data", 4) == 4;
            ::close(file.fd);
            return written && file.inPlace;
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

// A new name is written in place; over an older file, a hidden temporary
// beside it, locked while its descriptor is open.
TEST(TempSiblingFile, ARecordingIsWrittenInPlaceOrBesideUnderALock)
{
    TempDir dir;
    ts::RecordingFile fresh;
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(Resolved(dir.file("new.mp4")), fresh));
    EXPECT_TRUE(fresh.inPlace);
    EXPECT_FALSE(fresh.overOlder);
    EXPECT_EQ(fresh.path, dir.file("new.mp4"));
    ::close(fresh.fd);

    WriteFileBytes(dir.file("old.mp4"), "older");
    ts::RecordingFile beside;
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(Resolved(dir.file("old.mp4")), beside));
    EXPECT_FALSE(beside.inPlace);
    EXPECT_TRUE(ts::IsTempName(fs::path(beside.path).filename().string()));
    EXPECT_TRUE(LockedElsewhere(beside.path));
    ::close(beside.fd);
    EXPECT_FALSE(LockedElsewhere(beside.path)) << "the lock goes with the descriptor";

    ts::RecordingFile device;
    EXPECT_FALSE(ts::CreateInPlaceOrBeside(Resolved("/dev/null"), device));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(device.fd, -1);
}

// A folder that refuses new files (EACCES) still lets an older writable file
// be recorded over, in place: opened as it is, its bytes waiting in memory
// until the first media is written, so a start that fails leaves it whole.
// Another recording cannot write it at the same time; a new name there is
// refused.
TEST(TempSiblingFile, WhereNoFileCanBeMadeBesideTheOlderOneIsWrittenInPlace)
{
    TempDir dir;
    WriteFileBytes(dir.file("old.asf"), "an older recording");
    ::chmod(dir.file("old.asf").c_str(), 0644);
    testsupport::FolderRefusal refusal(dir.str());
    if (!refusal.ok())
        GTEST_SKIP() << "this process cannot be refused a file";
    ts::RecordingFile file;
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(Resolved(dir.file("old.asf")), file));
    EXPECT_TRUE(file.inPlace);
    EXPECT_TRUE(file.overOlder);
    EXPECT_EQ(file.path, dir.file("old.asf"));
    EXPECT_EQ(ReadFileBytes(dir.file("old.asf")), "an older recording") << "opened as it is";
    ts::RecordingFile second;
    EXPECT_FALSE(ts::CreateInPlaceOrBeside(Resolved(dir.file("old.asf")), second));
    EXPECT_EQ(errno, EBUSY) << "another recording writes it";
    {
        // A start that fails: a header waited, nothing reached the file.
        platform::RecordingWriter writer(file.fd, file.overOlder);
        const std::string header = "HEADER--";
        EXPECT_EQ(writer.Write(reinterpret_cast<const uint8_t*>(header.data()), 8), 8);
        EXPECT_EQ(writer.Seek(2, SEEK_SET), 2);
        EXPECT_EQ(writer.Write(reinterpret_cast<const uint8_t*>("ad"), 2), 2);
        EXPECT_EQ(writer.Size(), 8);
        EXPECT_TRUE(writer.Waiting());
    }
    EXPECT_EQ(ReadFileBytes(dir.file("old.asf")), "an older recording") << "byte for byte";
    {
        // The first media: the file is cut and takes what waited, then the rest.
        platform::RecordingWriter writer(file.fd, file.overOlder);
        EXPECT_EQ(writer.Write(reinterpret_cast<const uint8_t*>("HEAD"), 4), 4);
        EXPECT_EQ(writer.Cut(), 0);
        EXPECT_FALSE(writer.Waiting());
        EXPECT_EQ(writer.Write(reinterpret_cast<const uint8_t*>("media"), 5), 5);
        EXPECT_EQ(writer.Seek(0, SEEK_SET), 0);
        EXPECT_EQ(writer.Write(reinterpret_cast<const uint8_t*>("h"), 1), 1);
        EXPECT_EQ(writer.Size(), 9);
    }
    EXPECT_EQ(ReadFileBytes(dir.file("old.asf")), "hEADmedia");
    ::close(file.fd);

    ts::RecordingFile refused;
    EXPECT_FALSE(ts::CreateInPlaceOrBeside(Resolved(dir.file("new.asf")), refused));
    EXPECT_EQ(errno, EACCES);
}

// What cannot take an older file's name is kept beside it under the first
// free "NAME (n).EXT"; no file is ever written over.
TEST(TempSiblingFile, WhatCannotTakeTheNameIsKeptBesideIt)
{
    TempDir dir;
    WriteFileBytes(dir.file("take.mp4"), "older");
    WriteFileBytes(dir.file("take (1).mp4"), "someone's");
    const ts::Target target = Resolved(dir.file("take.mp4"));
    ts::RecordingFile file;
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(target, file));
    ASSERT_EQ(::write(file.fd, "part", 4), 4);
    std::string kept;
    EXPECT_EQ(ts::KeepBeside(file.path, target, kept), 2);
    ::close(file.fd);
    EXPECT_EQ(kept, dir.file("take (2).mp4"));
    EXPECT_EQ(ReadFileBytes(kept), "part");
    EXPECT_EQ(ReadFileBytes(dir.file("take.mp4")), "older");
    EXPECT_EQ(ReadFileBytes(dir.file("take (1).mp4")), "someone's");
    EXPECT_EQ(ListFolder(dir.str()), "take (1).mp4\ntake (2).mp4\ntake.mp4\n");

    // A finished recording whose rename fails (the name became a folder) is
    // kept too, never removed; one that can take the name does.
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(target, file));
    ::close(file.fd);
    fs::remove(dir.file("take.mp4"));
    fs::create_directory(dir.file("take.mp4"));
    EXPECT_EQ(ts::CommitRecording(file, target, kept), 3);
    EXPECT_EQ(kept, dir.file("take (3).mp4"));
    fs::remove(dir.file("take.mp4"));
    WriteFileBytes(dir.file("take.mp4"), "older");
    ASSERT_TRUE(ts::CreateInPlaceOrBeside(target, file));
    ASSERT_EQ(::write(file.fd, "new", 3), 3);
    ::close(file.fd);
    EXPECT_EQ(ts::CommitRecording(file, target, kept), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("take.mp4")), "new");
    EXPECT_EQ(ListFolder(dir.str()), "take (1).mp4\ntake (2).mp4\ntake (3).mp4\ntake.mp4\n");
}

TEST(TempSiblingFile, KeptNamesKeepTheExtensionAndFitAFileName)
{
    EXPECT_EQ(ts::KeptName("REC00012.mp4", 1), "REC00012 (1).mp4");
    EXPECT_EQ(ts::KeptName("clip.final.asf", 12), "clip.final (12).asf");
    EXPECT_EQ(ts::KeptName("noextension", 3), "noextension (3)");
    EXPECT_EQ(ts::KeptName(".hidden", 1), ".hidden (1)");
    // A name as long as a file name may be, of three-byte characters: cut
    // before the suffix, never inside a character.
    std::string longName;
    while (longName.size() + 3 + 4 <= NAME_MAX)
        longName += "录";
    longName += ".mp4";
    const std::string kept = ts::KeptName(longName, 7);
    EXPECT_LE(kept.size(), size_t{NAME_MAX});
    EXPECT_EQ(kept.substr(kept.size() - 8), " (7).mp4");
    EXPECT_EQ((kept.size() - 8) % 3, 0u) << "whole characters";
}

// A recording's temporary that nobody holds (its process was killed) is given
// a visible name beside the file it was to replace; one being written, or
// one not begun, stays; the other temporaries are swept by age as before.
TEST(TempSiblingFile, AKilledRecordingIsGivenANameInsteadOfBeingSwept)
{
    struct Entry {
        const char* name;
        const char* bytes;
        long ageSeconds;
        bool held;
        const char* after;  // the name it has afterwards; empty: removed
    };
    const Entry entries[] = {
        {".lmcAAAAAA~take.mp4", "fragments", 2 * 3600, false, "take (1).mp4"},
        {".lmcBBBBBB~other.mp4", "more fragments", 10, false, "other (1).mp4"},
        {".lmcCCCCCC~clip.AVI", "pictures", 10, false, "clip (1).AVI"},
        {".lmcDDDDDD~busy.asf", "being written", 2 * 3600, true, ".lmcDDDDDD~busy.asf"},
        {".lmcEEEEEE~start.mp4", "", 10, false, ".lmcEEEEEE~start.mp4"},
        {".lmcFFFFFF~begun.mp4", "", 2 * 3600, false, ""},
        {".lmcGGGGGG~photo.jpg", "half a photo", 2 * 3600, false, ""},
        {"take.mp4", "older", 2 * 3600, false, "take.mp4"},
    };
    TempDir dir;
    std::vector<int> holders;
    for (const Entry& e : entries) {
        WriteFileBytes(dir.file(e.name), e.bytes);
        fs::last_write_time(dir.file(e.name), fs::file_time_type::clock::now() - std::chrono::seconds(e.ageSeconds));
        if (e.held) {
            holders.push_back(::open(dir.file(e.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(holders.back(), LOCK_EX), 0);
        }
    }
    const std::vector<ts::Recovered> recovered = ts::RecoverRecordings(dir.str());
    EXPECT_EQ(recovered.size(), 3u);
    ts::RemoveStale(dir.str());
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        if (*e.after) {
            EXPECT_EQ(ReadFileBytes(dir.file(e.after)), e.bytes);
        }
        if (std::string(e.after) != e.name) {
            EXPECT_FALSE(fs::exists(dir.file(e.name)));
        }
    }
    for (const int fd : holders)
        ::close(fd);
    // Released, the held one is recovered by the next sweep.
    ts::RemoveStale(dir.str());
    EXPECT_EQ(ReadFileBytes(dir.file("busy (1).asf")), "being written");
}
