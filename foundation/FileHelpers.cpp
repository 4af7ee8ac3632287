/*
 * Reads and writes whole files through POSIX calls and reports the outcome as status codes.
 * WriteWholeFile first runs CreateFolders on the target path, then hands the bytes to an atomic
 * replace; ReadWholeFile tells a missing file from one that does not open before it reads. No
 * state is kept between calls, but failure causes travel through errno.
 */
#include "foundation/FileHelpers.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/StatusCodes.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/WriteFailure.h"

namespace {

constexpr size_t kMaxPath = 260;

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool FileExists(const std::string& path)
{
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

int CreateFolders(const std::string& path)
{
    if (path.size() > kMaxPath)
        return status::kPathTooLong;
    // Starts at 1 to pass over a leading root slash. "/a/b/c.txt" is cut at its later slashes,
    // which makes "/a" and "/a/b"; the last part is taken as a file name and not created.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (IsFolder(part))
            continue;
        // EEXIST is accepted when a folder is there now, since another process may have made it
        // after the test above.
        if (mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(part)))
            return status::kFolderNotCreated;
    }
    return status::kOk;
}

std::int64_t FileSize(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st{};
    // A folder can be opened read-only too, so the size counts only for a regular file.
    std::int64_t size = (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? st.st_size : 0;
    close(fd);
    return size;
}

int ReadWholeFile(void* buffer, int size, const std::string& path, int* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!FileExists(path))
        return status::kFileMissing;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return status::kFileNotOpened;
    char* out = static_cast<char*>(buffer);
    size_t total = 0;
    const size_t want = size > 0 ? static_cast<size_t>(size) : 0;
    // read may deliver less than asked, so it is repeated until size bytes are in or the file
    // ends. An error ends the loop as well, and bytes already read still count as success.
    while (out && total < want) {
        ssize_t n = read(fd, out + total, want - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    if (total == 0)
        return status::kNothingReadOrWritten;
    if (bytesRead)
        *bytesRead = static_cast<int>(total);
    return status::kOk;
}

int WriteWholeFile(const void* data, int size, const std::string& path, platform::WriteFailure* why)
{
    int rc = CreateFolders(path);
    if (rc != status::kOk) {
        // A path refused for its length never reached mkdir, so errno holds no cause for it.
        if (rc == status::kFolderNotCreated)
            platform::NoteErrno(why, errno);
        return rc;
    }
    // Tested after the folders are made: an empty write still creates them but leaves an existing
    // file alone.
    if (!data || size <= 0)
        return status::kNothingReadOrWritten;

    switch (platform::WriteFileAtomic(path, std::string_view(static_cast<const char*>(data), static_cast<size_t>(size)))) {
    case platform::AtomicWriteResult::Ok:
        return status::kOk;
    case platform::AtomicWriteResult::NotWritten:
        platform::NoteErrno(why, errno);
        return status::kNothingReadOrWritten;
    default:
        platform::NoteErrno(why, errno);
        return status::kFileNotOpened;
    }
}

std::string GetModuleFolder()
{
    std::string folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&GetModuleFolder));
    // An empty result stays empty; with a slash added it would name the root folder.
    return folder.empty() ? folder : folder + "/";
}

void* GetSelfModuleHandle()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&GetSelfModuleHandle), &info))
        return nullptr;
    return info.dli_fbase;
}
