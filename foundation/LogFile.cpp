/*
 * Formats printf-style lines and appends them to a file that is opened and closed again for each
 * line, so no text waits in a buffer between calls. Open has to come first because it sets the
 * path; each method takes m_lock, so settings cannot change halfway through a line.
 */
#include "foundation/LogFile.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/TextCodec.h"

void CLogFile::Open(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_enabled = true;
    m_path = platform::WideToUtf8(path);
    // Only removes the old file; the first line written creates the new one.
    unlink(m_path.c_str());
}

void CLogFile::SetTimeStamp(bool on, TimeStampStyle style)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_timeStamp = on;
    m_style = style;
}

void CLogFile::SetName(const std::string& name, bool prefix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = name;
    m_namePrefix = prefix;
}

bool CLogFile::Write(const char* format, ...)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty())
        return false;
    if (!m_enabled)
        return true;
    if (!format)
        return false;

    // Longer messages are cut to 2999 bytes.
    char message[3000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    FILE* f = std::fopen(m_path.c_str(), "a");
    if (!f)
        return false;
    if (m_namePrefix)
        std::fprintf(f, "%s : ", m_name.c_str());
    if (m_timeStamp) {
        const platform::LocalTime t = platform::GetClock().Now();
        std::fprintf(f, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute, t.second);
        if (m_style == TimeStampStyle::Milliseconds)
            std::fprintf(f, ".%03d", t.millisecond);
        std::fputs(" : ", f);
    }
    // Written with fputs because the finished text may itself contain percent signs.
    std::fputs(message, f);
    std::fputc('\n', f);
    // Buffered text may reach the file only here, so a write failure can first show in this
    // result.
    return std::fclose(f) == 0;
}
