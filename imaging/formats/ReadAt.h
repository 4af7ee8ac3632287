#pragma once
// Reading a picture file by offset, through short reads and signals.
#include <cerrno>
#include <cstddef>
#include <cstdint>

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
