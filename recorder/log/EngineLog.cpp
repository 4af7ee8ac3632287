#include "recorder/log/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/Folders.h"

namespace encodra {
namespace {

constexpr size_t kMessageBytes = 1024;  // the terminator included

std::mutex g_lock;
std::FILE* g_file = nullptr;
LogClock g_clock = nullptr;

// The file stays open for the life of the engine: a host that unloads the
// library must not keep its descriptor.
struct CloseAtUnload {
    ~CloseAtUnload() { ResetLog(); }
} g_closeAtUnload;

LogTime SystemTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}

// A message cut to its buffer ends between UTF-8 characters: a last one cut
// short goes whole.
void DropCutCharacter(char* message, size_t length)
{
    size_t start = length;  // where the last character's continuation bytes begin
    while (start > 0 && length - start < 3 && (static_cast<unsigned char>(message[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const unsigned char lead = static_cast<unsigned char>(message[start - 1]);
    const size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length - (start - 1) < bytes)
        message[start - 1] = '\0';
}

// The file for this process, or nullptr when the folder or file cannot be made.
std::FILE* OpenLogFile(const LogTime& t)
{
    std::string folder = platform::CommonAppDataFolder();
    if (folder.empty())
        return nullptr;
    if (folder.back() != '/')
        folder += '/';
    folder += "Viewstead/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "vplog_%d%02d%02d_%02d%02d%02d.txt", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // Not inherited by programs the host starts.
    return std::fopen((folder + name).c_str(), "we");
}

} // namespace

void WriteLog(const char* format, ...)
{
    char message[kMessageBytes] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        if (length >= static_cast<int>(sizeof message))
            DropCutCharacter(message, sizeof message - 1);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // Taken under the lock, so the stamps in the file never go back.
    const LogTime t = g_clock ? g_clock() : SystemTime();
    if (!g_file)
        g_file = OpenLogFile(t);
    if (!g_file)
        return;
    std::fprintf(g_file, "%d-%02d-%02d %02d:%02d:%02d:%03d : %s\n", t.year, t.month, t.day, t.hour, t.minute,
                 t.second, t.millisecond, message);
    std::fflush(g_file);
}

void SetLogClock(LogClock clock)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_clock = clock;
}

void ResetLog()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_file)
        std::fclose(g_file);
    g_file = nullptr;
}

} // namespace encodra
