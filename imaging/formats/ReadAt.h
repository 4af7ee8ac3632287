#pragma once
// Reading a picture file by offset, through short reads and signals.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>
#include <memory>

#include <unistd.h>

// Up to size bytes at offset into buffer; fewer only at the end of the file
// or on an error. Returns how many were read.
inline std::size_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset)
{
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// All size bytes at offset, or false.
inline bool ReadAllAt(int fd, void* buffer, std::size_t size, std::int64_t offset)
{
    return ReadAt(fd, buffer, size, offset) == size;
}

// A file read on from an offset (up to an end, when given) through a block
// of its own, refilled with one pread: a library asking for a few bytes at a
// time then costs a system call a block, not one a request.
class FileBlocks {
public:
    static constexpr std::size_t kBlockBytes = 64 << 10;

    explicit FileBlocks(int fd, std::int64_t at = 0, std::int64_t end = INT64_MAX)
        : m_fd(fd), m_fileAt(at), m_end(end), m_block(new unsigned char[kBlockBytes])
    {
    }

    // Up to size bytes; fewer only at the end of the file or on an error.
    std::size_t Read(void* out, std::size_t size)
    {
        auto* p = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        while (done < size) {
            if (m_begin == m_last && !Refill())
                break;
            const std::size_t n = std::min(size - done, m_last - m_begin);
            std::memcpy(p + done, m_block.get() + m_begin, n);
            m_begin += n;
            done += n;
        }
        return done;
    }

    // The bytes of the block not yet taken, all of them taken now; none only
    // at the end of the file or on an error.
    std::size_t Next(const unsigned char** data)
    {
        if (m_begin == m_last && !Refill())
            return 0;
        *data = m_block.get() + m_begin;
        const std::size_t n = m_last - m_begin;
        m_begin = m_last;
        return n;
    }

    // Passes over size bytes unread.
    void Skip(std::uint64_t size)
    {
        const std::size_t buffered = m_last - m_begin;
        if (size <= buffered) {
            m_begin += static_cast<std::size_t>(size);
            return;
        }
        m_fileAt = std::min<std::uint64_t>(static_cast<std::uint64_t>(m_fileAt) + (size - buffered),
                                           static_cast<std::uint64_t>(m_end));
        m_begin = m_last = 0;
    }

private:
    bool Refill()
    {
        m_begin = 0;
        const auto left = static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_end - m_fileAt));
        m_last = ReadAt(m_fd, m_block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, left)), m_fileAt);
        m_fileAt += static_cast<std::int64_t>(m_last);
        return m_last > 0;
    }

    int m_fd;
    std::int64_t m_fileAt;
    std::int64_t m_end;
    std::unique_ptr<unsigned char[]> m_block; // not filled: the reads write it
    std::size_t m_begin = 0; // of the bytes in the block not yet taken
    std::size_t m_last = 0;
};
