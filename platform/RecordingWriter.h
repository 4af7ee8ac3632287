#pragma once
// Where a muxer's bytes go for a recording: the recording's descriptor
// (platform/TempSiblingFile.h), written at a position of the writer's own, as
// the muxers seek back to fill in their headers. Over an older file written
// in place, as no file could be made beside it, every byte waits in memory
// until Cut, which the recording calls as its first picture or sound goes to
// the file: a start that fails before that leaves the older file byte for
// byte. One thread at a time (the muxer's).
#include <cstdint>
#include <vector>

namespace platform {

class RecordingWriter {
public:
    // fd stays the caller's; waitForCut: the file is an older one written in place.
    RecordingWriter(int fd, bool waitForCut);

    // Writes size bytes at the position and moves past them: size, or
    // -errno (the position then stays).
    int Write(const uint8_t* bytes, int size);
    // As lseek: the new position, or -errno.
    int64_t Seek(int64_t offset, int whence);
    // The file's length as the muxer sees it (what waits, while it waits), or -errno.
    int64_t Size() const;
    // True while the bytes wait and the file is untouched.
    bool Waiting() const { return m_waiting; }
    // Empties the file and writes what waited; from then on bytes go
    // straight to it. 0, or -errno (the file may then be cut).
    int Cut();

private:
    int m_fd;
    bool m_waiting;
    int64_t m_position = 0;
    std::vector<uint8_t> m_held;
};

} // namespace platform
