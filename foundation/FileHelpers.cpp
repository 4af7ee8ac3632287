#include "foundation/FileHelpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/StatusCodes.h"
#include "platform/Folders.h"

namespace {

constexpr size_t kMaxPath = 260;

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The permission bits a newly created file would get (0666 less the umask),
// read without changing the process's umask.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (IsFolder(part))
            continue;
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

int WriteWholeFile(const void* data, int size, const std::string& path)
{
    int rc = CreateFolders(path);
    if (rc != status::kOk)
        return rc;
    if (!data || size <= 0)
        return status::kNothingReadOrWritten;

    struct stat old{};
    const bool existed = stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return status::kFileNotOpened;

    // Write beside the target and rename over it, so a failed write never
    // leaves a truncated file where the old one was.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return status::kFileNotOpened;
    fchmod(fd, existed ? (old.st_mode & 07777) : NewFileMode());
    const bool written = WriteAll(fd, static_cast<const char*>(data), static_cast<size_t>(size)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        return status::kNothingReadOrWritten;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return status::kFileNotOpened;
    }
    return status::kOk;
}

std::string GetModuleFolder()
{
    std::string folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&GetModuleFolder));
    return folder.empty() ? folder : folder + "/";
}

void* GetSelfModuleHandle()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&GetSelfModuleHandle), &info))
        return nullptr;
    return info.dli_fbase;
}
