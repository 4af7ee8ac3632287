#pragma once
// A camera log file in the temporary folder: one line per call, reading
// "Time: hh:mm:ss.mmm - message". The file is opened (and so emptied) by the
// first line of the process, then stays open and is flushed after every line,
// so a crash loses nothing written. When it cannot be opened nothing is
// logged. Safe from any thread.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

class VideoLog {
public:
    // A message is cut to this many bytes, or kept whole with kWholeMessages.
    static constexpr std::size_t kWholeMessages = 0;

    // fileName: the file's name inside platform::TempFolder(), resolved at the
    // first line.
    explicit VideoLog(std::string fileName, std::size_t maxMessageBytes = 1023);
    ~VideoLog();
    VideoLog(const VideoLog&) = delete;
    VideoLog& operator=(const VideoLog&) = delete;

    // printf-style; the message is cut as the constructor says.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteV(const char* format, va_list args);

private:
    std::string m_fileName;
    std::size_t m_maxMessageBytes;
    std::mutex m_lock;
    std::FILE* m_file = nullptr;
    bool m_tried = false;  // the file is opened once, or given up once
};

// The camera controller's and the display's log, "qv_corvil.log"; messages
// are cut to 1023 bytes.
VideoLog& CorvilLog();

// A line in "qv_corvil.log".
void WriteVideoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
