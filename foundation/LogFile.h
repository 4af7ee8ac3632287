#pragma once
#include <mutex>
#include <string>

// A plain-text log: printf-style lines appended to one file, each optionally
// preceded by a name and a time stamp. Safe to write from several threads.
class CLogFile {
public:
    // How the time stamp of a line looks.
    enum class TimeStampStyle {
        Seconds,       // 12/13/2026 05:56:53
        Milliseconds,  // 12/13/2026 05:56:53.123
    };

    CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Enables the log and deletes any file of that name, so every run starts anew.
    void Open(const std::wstring& path);
    // False when no path is set, the format is null or the file cannot be
    // opened; true without writing while the log is not enabled.
    bool Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void SetTimeStamp(bool on, TimeStampStyle style = TimeStampStyle::Seconds);
    void SetName(const std::string& name, bool prefix);

private:
    std::string m_name;
    std::string m_path;
    std::mutex m_lock;
    bool m_enabled = false;
    bool m_timeStamp = false;
    TimeStampStyle m_style = TimeStampStyle::Seconds;
    bool m_namePrefix = false;
};
