/*
 * Replaces a file's bytes by one of two routes, chosen after the path is resolved to its real
 * target. A device or pipe takes the bytes directly; otherwise they go to a temporary sibling,
 * which is committed once it is fully written and closed. Failures are told through errno, so it
 * is saved across the clean-up calls.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/TempSiblingFile.h"

namespace platform {
namespace {

// write may take fewer bytes than offered, so the view drops what was taken: when 4096 of 10000
// went out, the next call offers 5904.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;  // a write that takes nothing: the device has no room
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

AtomicWriteResult WriteFileAtomic(const std::string& path, std::string_view bytes)
{
    tempsibling::Target target;
    if (!tempsibling::Resolve(path, target)) {
        if (errno != ELOOP)
            errno = EINVAL;  // no file name: not what a failed lookup left
        return AtomicWriteResult::NotOpened;
    }
    if (target.exists && !target.regular) {
        // A device or pipe cannot be renamed over: it is written where it is.
        const int dev = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (dev < 0)
            return AtomicWriteResult::NotOpened;
        const bool written = WriteAll(dev, bytes);
        const int error = errno;
        const bool closed = ::close(dev) == 0;
        if (!written)
            errno = error;
        return written && closed ? AtomicWriteResult::Ok : AtomicWriteResult::NotWritten;
    }
    std::string tmp;
    const int fd = tempsibling::Create(target, tmp);
    if (fd < 0)
        return AtomicWriteResult::NotOpened;
    bool written = WriteAll(fd, bytes);
    int error = written ? 0 : errno;
    // close can be the first to report a failed write, so its error counts too, unless WriteAll
    // failed earlier.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(tmp.c_str());
        errno = error;
        return AtomicWriteResult::NotWritten;
    }
    if (!tempsibling::Commit(tmp, target))
        return AtomicWriteResult::NotWritten;
    return AtomicWriteResult::Ok;
}

} // namespace platform
