#include "platform/TempSiblingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tempsibling {
namespace {

// ".lmc" + six letters or digits + "~" + the target's name.
constexpr char kPrefix[] = ".lmc";
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
constexpr size_t kTagLen = 6;
constexpr char kTagChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The kernel's own bound on a chain of symbolic links.
constexpr int kMostLinks = 40;

std::string RandomTag()
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng(std::random_device{}() ^ (static_cast<unsigned>(getpid()) << 8) ^ counter++);
    std::string tag(kTagLen, 'x');
    for (char& c : tag)
        c = kTagChars[rng() % (sizeof(kTagChars) - 1)];
    return tag;
}

bool IsTagChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The sweep reads the whole folder, so each folder is swept once per run; a
// temporary file of this run is always removed by its own failure path.
void SweepOnce(const std::string& folder)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder).second)
            return;
    }
    RemoveStale(folder);
}

// The file a chain of symbolic links ends at, which need not exist: a
// relative destination is taken from its link's folder. Empty for a loop or
// a link that cannot be read.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string destination(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), destination.data(), destination.size());
        if (n <= 0 || static_cast<size_t>(n) >= destination.size())
            return {};
        destination.resize(static_cast<size_t>(n));
        if (destination.front() != '/') {
            const auto slash = path.find_last_of('/');
            if (slash != std::string::npos)
                destination = path.substr(0, slash + 1) + destination;
        }
        path = std::move(destination);
    }
    errno = ELOOP;
    return {};
}

bool SyncFolder(const std::string& folder)
{
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    const bool ok = ::fsync(dfd) == 0;
    ::close(dfd);
    return ok;
}

} // namespace

bool Resolve(const std::string& path, Target& target)
{
    target = Target{};
    if (path.empty() || path.back() == '/')
        return false;
    std::string resolved = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            resolved = real;
            std::free(real);
        } else {
            // A dangling link: its destination is written, the link stays.
            resolved = FollowLinks(path);
            if (resolved.empty())
                return false;
        }
    }
    target.path = resolved;
    const auto slash = resolved.find_last_of('/');
    target.folder = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
    target.name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (target.name.empty())
        return false;
    if (::stat(resolved.c_str(), &st) == 0) {
        target.exists = true;
        target.regular = S_ISREG(st.st_mode);
        target.mode = st.st_mode & 07777;
    } else {
        target.regular = true;
    }
    return true;
}

int Create(const Target& target, std::string& tempPath)
{
    SweepOnce(target.folder.empty() ? std::string("./") : target.folder);
    // Hidden, and ending in the target's own name so the extension is kept.
    std::string tail = target.name;
    const size_t extra = kPrefixLen + kTagLen + 1;
    if (tail.size() + extra > NAME_MAX) {
        const auto dot = target.name.find_last_of('.');
        tail = dot == std::string::npos ? std::string() : target.name.substr(dot);
        if (tail.size() + extra > NAME_MAX)
            tail.clear();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target.folder + kPrefix + RandomTag() + "~" + tail;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target.mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (target.exists)
            (void)::fchmod(fd, target.mode);  // the umask must not narrow the old permissions
        tempPath = std::move(candidate);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int CreateInPlaceOrBeside(const Target& target, std::string& writePath)
{
    if (target.exists && !target.regular) {
        errno = EINVAL;
        return -1;
    }
    if (!target.exists) {
        // Exclusive: a file that appeared meanwhile is not written over.
        const int fd = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            writePath = target.path;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return Create(target, writePath);
}

bool Commit(const std::string& tempPath, const Target& target)
{
    // The data must be on disk before the name points at it, or a crash
    // after the rename could leave an empty file where the old one was.
    const int fd = ::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        synced = ::close(fd) == 0 && synced;
    if (!synced || ::rename(tempPath.c_str(), target.path.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    (void)SyncFolder(target.folder);  // the rename itself; the file is whole either way
    return true;
}

bool IsTempName(const std::string& name)
{
    if (name.size() < kPrefixLen + kTagLen + 1 || name.compare(0, kPrefixLen, kPrefix) != 0)
        return false;
    for (size_t i = kPrefixLen; i < kPrefixLen + kTagLen; ++i)
        if (!IsTagChar(name[i]))
            return false;
    return name[kPrefixLen + kTagLen] == '~';
}

void RemoveStale(const std::string& folder, long maxAgeSeconds)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTempName(name))
            continue;
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtime > maxAgeSeconds)
            (void)::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace platform::tempsibling
