/*
 * Appends time-stamped lines to one log file shared by the whole process. Open picks the file name
 * for the first opener and counts the others, Close counts down and forgets the name at zero, and
 * Write leaves a line only while a name is set. m_lock guards the count and the name, but Write
 * holds it only while Path copies the name, so formatting and disk work run outside it.
 */
#include "foundation/DeviceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <unistd.h>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/PathInfo.h"
#include "foundation/StatusCodes.h"

CDeviceLog& CDeviceLog::Instance()
{
    static CDeviceLog log;
    return log;
}

bool CDeviceLog::Open(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_openCount == 0 && m_path.empty())
        m_path = folder + "/" + FormatLocalTime("yyyyMMddhhmmsszzz") + ".log";
    ++m_openCount;
    return true;
}

bool CDeviceLog::Close(bool force)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_openCount = force ? 0 : (m_openCount > 0 ? m_openCount - 1 : 0);
    if (m_openCount == 0)
        m_path.clear();
    return true;
}

std::string CDeviceLog::Path() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}

void CDeviceLog::Write(const char* function, int line, const wchar_t* format, ...)
{
    if (!format)
        return;
    // Messages are cut to 511 characters; vswprintf reports overflow without
    // saying how much room it needed, so grow until it fits.
    std::vector<wchar_t> buffer(512);
    for (;;) {
        // The argument list is started anew each round because vswprintf uses it up.
        va_list args;
        va_start(args, format);
        int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        // An encoding error is negative too and no larger buffer cures it, so the size limit also
        // ends the loop.
        if (n >= 0 || buffer.size() >= (1u << 20))
            break;
        buffer.assign(buffer.size() * 4, L'\0');
    }
    std::wstring message(buffer.data());
    if (message.size() > 511)
        message.resize(511);

    std::string narrow;
    if (WideToMultiByteString(message, narrow, CP_ACP) != status::kOk)
        return;

    const std::string path = Path();
    if (path.empty())
        return;

    char text[1024];
    std::snprintf(text, sizeof(text), "%s - %s(%d): %s\r\n", FormatLocalTime("yyyy-MM-dd hh:mm:ss:zzz").c_str(),
                  function ? function : "", line, narrow.c_str());
    CPathInfo file(path);
    if (!file.OpenForAppend())
        return;
    // Measured in the buffer because snprintf returns the length before any cut.
    const size_t len = std::char_traits<char>::length(text);
    [[maybe_unused]] ssize_t written = write(file.Handle(), text, len);
}
