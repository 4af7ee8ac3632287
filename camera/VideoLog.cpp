/*
 * Each line is formatted in the calling thread's own memory, and the lock is taken only to open
 * and write the file. Write and WriteVideoLog both end in WriteV.
 */
#include "camera/VideoLog.h"

#include "platform/Clock.h"
#include "platform/Folders.h"

VideoLog::VideoLog(std::string fileName, std::size_t maxMessageBytes)
    : m_fileName(std::move(fileName)), m_maxMessageBytes(maxMessageBytes)
{
}

VideoLog::~VideoLog()
{
    if (m_file)
        std::fclose(m_file);
}

void VideoLog::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void VideoLog::WriteV(const char* format, va_list args)
{
    if (!format)
        return;
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the second
    // pass.
    va_list count;
    va_copy(count, args);
    const int length = std::vsnprintf(nullptr, 0, format, count);
    va_end(count);
    std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is the terminator, which the string already has room for. A formatting error
    // leaves the message empty, but its line is still written.
    if (length > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    if (m_maxMessageBytes != kWholeMessages && message.size() > m_maxMessageBytes)
        message.resize(m_maxMessageBytes);
    const platform::LocalTime t = platform::GetClock().Now();

    std::lock_guard guard(m_lock);
    if (!m_tried) {
        // Set before the open, so a failure isn't retried on every line.
        m_tried = true;
        m_file = std::fopen((platform::TempFolder() + "/" + m_fileName).c_str(), "w");
    }
    if (!m_file)
        return;
    std::fprintf(m_file, "Time: %02d:%02d:%02d.%03d - %s\n", t.hour, t.minute, t.second, t.millisecond, message.c_str());
    std::fflush(m_file);
}

VideoLog& CorvilLog()
{
    // Lives as long as the process: threads may still log while it ends.
    static VideoLog* const log = new VideoLog("qv_corvil.log");
    return *log;
}

void WriteVideoLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CorvilLog().WriteV(format, args);
    va_end(args);
}
