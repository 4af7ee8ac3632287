#include "platform/TempSiblingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::tempsibling {
namespace {

// ".lmc" + six letters or digits + "~" + the target's name.
constexpr char kPrefix[] = ".lmc";
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
constexpr size_t kTagLen = 6;
constexpr char kTagChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The kernel's own bound on a chain of symbolic links.
constexpr int kMostLinks = 40;
// KeptName's numbers tried before a file is left where it is.
constexpr int kMostKept = 999;
// The extensions of the recordings' files (MP4, and ASF under its three names).
constexpr const char* kRecordingExtensions[] = {".mp4", ".asf", ".avi", ".wmv"};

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

// The data on disk before the name points at it, or a crash after the rename
// could leave an empty file where the old one was.
bool Sync(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        synced = ::close(fd) == 0 && synced;
    return synced;
}

bool SyncAndRename(const std::string& tempPath, const Target& target)
{
    if (!Sync(tempPath) || ::rename(tempPath.c_str(), target.path.c_str()) != 0)
        return false;
    (void)SyncFolder(target.folder);  // the rename itself; the file is whole either way
    return true;
}

bool HasRecordingExtension(const std::string& name)
{
    for (const char* extension : kRecordingExtensions) {
        const size_t n = std::char_traits<char>::length(extension);
        if (name.size() < n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            const char c = name[name.size() - n + i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == extension[i];
        }
        if (same)
            return true;
    }
    return false;
}

// Held: another open file (this process's or another's) has it locked, so
// it is being written.
bool Held(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        (void)::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

FoundFile FoundOf(const struct stat& st)
{
    FoundFile found;
    found.exists = true;
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.size = st.st_size;
    found.modified = st.st_mtim;
    return found;
}

// What path leads to now, and whether another recording holds it.
FoundFile FileAt(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    FoundFile found = FoundOf(st);
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        found.held = fd >= 0 && Held(fd);
        if (fd >= 0)
            ::close(fd);
    }
    return found;
}

bool SameFile(const FoundFile& a, const FoundFile& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

bool Unchanged(const FoundFile& a, const FoundFile& b)
{
    return SameFile(a, b) && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

// The recording's own file, through its descriptor.
FoundFile Own(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? FoundOf(st) : FoundFile{};
}

void Lock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Copies what fd holds (reopened for reading, as the recording's own may be
// write-only) into the fresh file out.
bool CopyInto(int fd, int out)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int in = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    const int error = errno;
    ::close(in);
    ok = ok && ::fsync(out) == 0;
    errno = error;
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

bool CreateInPlaceOrBeside(const Target& target, RecordingFile& file)
{
    file = RecordingFile{};
    if (target.exists && !target.regular) {
        errno = EINVAL;
        return false;
    }
    if (!target.exists) {
        // Exclusive: a file that appeared meanwhile is not written over.
        const int fd = ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Another recording into the name sees it is being written.
            Lock(fd);
            file.fd = fd;
            file.path = target.path;
            file.inPlace = true;
            file.found = Own(fd);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    const FoundFile found = FileAt(target.path);
    std::string temp;
    if (const int fd = Create(target, temp); fd >= 0) {
        // Locked before a byte is written: RecoverRecordings leaves an empty
        // file alone, and a held one is in use.
        Lock(fd);
        file.fd = fd;
        file.path = std::move(temp);
        file.found = found;
        return true;
    }
    if (errno != EACCES && errno != EPERM)
        return false;
    // No file may be made in the folder, but the older one may be written:
    // opened as it is, cut only once the recording writes its first media.
    const int refused = errno;
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        errno = refused;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        errno = busy ? EBUSY : refused;
        return false;
    }
    file.fd = fd;
    file.path = target.path;
    file.inPlace = true;
    file.overOlder = true;
    file.found = FoundOf(st);
    return true;
}

bool NameAsFound(const Target& target, const RecordingFile& file)
{
    const FoundFile now = FileAt(target.path);
    if (file.inPlace)
        return SameFile(now, Own(file.fd));
    if (!now.exists)
        return true;  // nothing there to lose; the rename takes a free name
    return file.found.exists && !file.found.held && !now.held && Unchanged(file.found, now);
}

bool Commit(const std::string& tempPath, const Target& target)
{
    if (SyncAndRename(tempPath, target))
        return true;
    const int error = errno;  // the caller tells the user why
    ::unlink(tempPath.c_str());
    errno = error;
    return false;
}

std::string KeptName(const std::string& name, int n)
{
    const auto dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix = " (" + std::to_string(n) + ")";
    if (suffix.size() + extension.size() >= NAME_MAX)
        extension.clear();
    const size_t most = NAME_MAX - suffix.size() - extension.size();
    if (stem.size() > most) {
        size_t cut = most;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

std::string KeptPath(const Target& target, int n)
{
    return target.folder + KeptName(target.name, n);
}

int KeepBeside(const std::string& tempPath, const Target& target, std::string& keptPath)
{
    (void)Sync(tempPath);  // best effort: what failed may have been the disk
    for (int n = 1; n <= kMostKept; ++n) {
        const std::string candidate = KeptPath(target, n);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target.mode & 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return 0;
        }
        ::close(fd);
        // Onto the empty file made for it: nobody else's file is written over.
        if (::rename(tempPath.c_str(), candidate.c_str()) != 0) {
            const int error = errno;
            ::unlink(candidate.c_str());
            errno = error;
            return 0;
        }
        (void)SyncFolder(target.folder);
        keptPath = candidate;
        return n;
    }
    errno = EEXIST;
    return 0;
}

int CommitRecording(const RecordingFile& file, const Target& target, std::string& keptPath, bool* nameTaken)
{
    if (nameTaken)
        *nameTaken = false;
    bool taken = !NameAsFound(target, file);
    if (!taken && Sync(file.path)) {
        // A name found free takes no file that appeared meanwhile.
        const bool free = ::access(target.path.c_str(), F_OK) != 0;
        int renamed = ::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target.path.c_str(),
                                  free ? RENAME_NOREPLACE : 0);
        if (renamed != 0 && free && errno == EINVAL)  // a file system without the flag
            renamed = ::rename(file.path.c_str(), target.path.c_str());
        if (renamed == 0) {
            (void)SyncFolder(target.folder);
            return 0;
        }
        taken = errno == EEXIST;
    }
    if (nameTaken)
        *nameTaken = taken;
    const int n = KeepBeside(file.path, target, keptPath);
    return n > 0 ? n : -1;
}

int KeepIfDisplaced(const RecordingFile& file, const Target& target, std::string& keptPath)
{
    if (NameAsFound(target, file))
        return 0;
    for (int n = 1; n <= kMostKept; ++n) {
        const std::string candidate = KeptPath(target, n);
        const int out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target.mode & 0666);
        if (out < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const bool copied = CopyInto(file.fd, out);
        const int error = errno;
        ::close(out);
        if (!copied) {
            ::unlink(candidate.c_str());
            errno = error;
            return -1;
        }
        (void)SyncFolder(target.folder);
        keptPath = candidate;
        return n;
    }
    errno = EEXIST;
    return -1;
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

std::vector<Recovered> RecoverRecordings(const std::string& folder)
{
    std::vector<Recovered> recovered;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return recovered;
    const int dfd = ::dirfd(dir);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsTempName(name) && HasRecordingExtension(name))
            names.push_back(name);
    }
    for (const std::string& name : names) {
        const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat now {};
        // An empty one may be a recording that is only starting: it takes
        // its lock before it writes.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > 0 && ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
            Target target;
            target.name = name.substr(kPrefixLen + kTagLen + 1);
            // A name too long kept only its extension.
            if (target.name.empty() || target.name.front() == '.')
                target.name = "recording" + target.name;
            target.folder = prefix;
            target.path = prefix + target.name;
            target.exists = true;
            target.regular = true;
            target.mode = st.st_mode & 07777;
            std::string kept;
            if (KeepBeside(prefix + name, target, kept) > 0)
                recovered.push_back({prefix + name, kept});
        }
        ::close(fd);
    }
    ::closedir(dir);
    return recovered;
}

void RemoveStale(const std::string& folder, long maxAgeSeconds)
{
    for (const Recovered& r : RecoverRecordings(folder))
        std::fprintf(stderr, "An unfinished recording, %s, is kept as %s\n", r.temporary.c_str(), r.kept.c_str());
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
        if (now - st.st_mtime <= maxAgeSeconds)
            continue;
        if (HasRecordingExtension(name)) {
            // One being written is never removed, however long it takes.
            const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            const bool held = fd >= 0 && Held(fd);
            if (fd >= 0)
                ::close(fd);
            if (held)
                continue;
        }
        (void)::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace platform::tempsibling
