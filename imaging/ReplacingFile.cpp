/*
 * Lets a file be rewritten without ever showing a half-written one under its name. Create reserves
 * an empty temporary file beside the target, the new content goes to that path, and Commit renames
 * it over the target in one step. Until then the old file is untouched, and Discard or the
 * destructor deletes the temporary. One pending flag guards this order.
 */
#include "imaging/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RandomTag()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    // One generator per thread needs no lock; the process id and the counter keep seeds apart
    // between processes and threads.
    thread_local std::mt19937 rng(std::random_device{}() ^ (static_cast<unsigned>(getpid()) << 8) ^ counter++);
    std::string tag(6, 'x');
    for (char& c : tag)
        c = kChars[rng() % (sizeof(kChars) - 1)];
    return tag;
}

} // namespace

CReplacingFile::CReplacingFile(std::string target) : m_target(std::move(target)) {}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Create()
{
    if (m_pending || m_target.empty())
        return false;

    // A link stays a link: the file it points to is the one replaced.
    std::string target = m_target;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Something that exists but is no regular file, such as a device or pipe, is written
        // directly, since a rename would put a plain file in its place.
        m_inPlace = true;
        m_writePath = target;
        m_pending = true;
        return true;
    }

    const auto slash = target.find_last_of('/');
    // The temporary shares the target's folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        return false;
    // Hidden, and ending in the target's own name so the extension is kept.
    std::string tail = name;
    // The 8 bytes are the dot, the six-character tag and the tilde. With a limit of 255, a
    // 250-byte name is too long, so only its extension is kept.
    if (tail.size() + 8 > NAME_MAX) {
        const auto dot = name.find_last_of('.');
        tail = dot == std::string::npos ? std::string() : name.substr(dot);
        if (tail.size() + 8 > NAME_MAX)
            tail.clear();
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "." + RandomTag() + "~" + tail;
        // O_EXCL makes a name already taken fail with EEXIST instead of opening someone else's
        // file; another tag is then tried.
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (exists)
            fchmod(fd, mode); // the replacement keeps the old file's permissions
        close(fd);
        m_writePath = candidate;
        m_resolvedTarget = target;
        m_pending = true;
        return true;
    }
    return false;
}

bool CReplacingFile::Commit()
{
    if (!m_pending)
        return false;
    // Cleared before the rename, so a later Discard does nothing whichever way it ends.
    m_pending = false;
    if (m_inPlace)
        return true;
    if (rename(m_writePath.c_str(), m_resolvedTarget.c_str()) != 0) {
        unlink(m_writePath.c_str());
        return false;
    }
    return true;
}

void CReplacingFile::Discard()
{
    if (!m_pending)
        return;
    m_pending = false;
    if (!m_inPlace)
        unlink(m_writePath.c_str());
}
