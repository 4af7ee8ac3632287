/*
 * Keeps a file position of its own and sends bytes either to the descriptor or, while waiting,
 * into a memory image of the file indexed by that same position. Seek and Size answer from
 * whichever is in force, so the caller sees one consistent file. Cut copies the image to the
 * descriptor and switches over for good.
 */
#include "platform/RecordingWriter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

int WriteAt(int fd, const uint8_t* bytes, size_t size, int64_t at)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        // A short write goes on where it stopped: if 4 of 10 bytes are taken, the next call writes
        // 6 at at + 4.
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

RecordingWriter::RecordingWriter(int fd, bool waitForCut) : m_fd(fd), m_waiting(waitForCut) {}

int RecordingWriter::Write(const uint8_t* bytes, int size)
{
    if (size <= 0)
        return 0;
    if (m_waiting) {
        const size_t end = static_cast<size_t>(m_position) + static_cast<size_t>(size);
        // Grows only, so rewriting a header after a seek back keeps what follows it; a gap left by
        // seeking past the end reads as zeros.
        if (m_held.size() < end)
            m_held.resize(end);
        std::memcpy(m_held.data() + m_position, bytes, static_cast<size_t>(size));
    } else if (const int error = WriteAt(m_fd, bytes, static_cast<size_t>(size), m_position); error < 0) {
        return error;
    }
    m_position += size;
    return size;
}

int64_t RecordingWriter::Seek(int64_t offset, int whence)
{
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = m_position;
    } else if (whence == SEEK_END) {
        base = Size();
        if (base < 0)
            return base;
    } else if (whence != SEEK_SET) {
        return -EINVAL;
    }
    if (base + offset < 0)
        return -EINVAL;
    m_position = base + offset;
    return m_position;
}

int64_t RecordingWriter::Size() const
{
    if (m_waiting)
        return static_cast<int64_t>(m_held.size());
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -errno;
}

int RecordingWriter::Cut()
{
    if (!m_waiting)
        return 0;
    if (::ftruncate(m_fd, 0) != 0)
        return -errno;
    m_waiting = false;
    if (const int error = WriteAt(m_fd, m_held.data(), m_held.size(), 0); error < 0)
        return error;
    m_held.clear();
    m_held.shrink_to_fit();
    return 0;
}

} // namespace platform
