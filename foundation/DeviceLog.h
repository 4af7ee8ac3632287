#pragma once
#include <mutex>
#include <string>

// The process-wide log of camera discovery: one file per run in a folder the
// first opener names, each line stamped with the time, the writing function
// and a line number.
class CDeviceLog {
public:
    static CDeviceLog& Instance();

    // Counts one more opener; the first one chooses this run's file in the
    // folder (which must exist). Always true.
    bool Open(const std::string& folder);
    // Formats the message and appends one line; lost silently when no file is chosen.
    void Write(const char* function, int line, const wchar_t* format, ...);
    // Counts one opener less (force: all of them); with none left the file is
    // forgotten so the next Open starts a new one. Always true.
    bool Close(bool force);

    // The file of the current run; empty when none is chosen.
    std::string Path() const;

    CDeviceLog(const CDeviceLog&) = delete;
    CDeviceLog& operator=(const CDeviceLog&) = delete;

private:
    CDeviceLog() = default;

    mutable std::mutex m_lock;
    int m_openCount = 0;
    std::string m_path;
};
