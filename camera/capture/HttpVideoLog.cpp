#include "camera/capture/HttpVideoLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/Folders.h"

namespace {

std::mutex g_lock;
std::FILE* g_file = nullptr;
bool g_opened = false;

} // namespace

void WriteHttpVideoLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list count;
    va_copy(count, args);
    const int length = std::vsnprintf(nullptr, 0, format, count);
    va_end(count);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);

    const platform::LocalTime t = platform::GetClock().Now();
    std::lock_guard lock(g_lock);
    if (!g_opened) {
        g_opened = true;  // one try per run: a folder that refuses stays refused
        g_file = std::fopen((platform::TempFolder() + "/qv_http_video.log").c_str(), "w");
    }
    if (!g_file)
        return;
    std::fprintf(g_file, "Time: %02d:%02d:%02d.%03d - %s\n", t.hour, t.minute, t.second, t.millisecond,
                 message.c_str());
    std::fflush(g_file);
}
