#pragma once
// Helpers of the recorder tests: libraries opened as a host opens them, the
// engine's log read back, a process's standard error caught.
#include <dlfcn.h>
#include <string>
#include <vector>

namespace recordertest {

// A library opened with dlopen (RTLD_NOW | RTLD_LOCAL) for the object's life.
class Library {
public:
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    // The symbol as a Fn; nullptr when missing.
    template <typename Fn>
    Fn Get(const char* name) const
    {
        return m_handle ? reinterpret_cast<Fn>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// True while the library at path is mapped into the process.
bool IsMapped(const std::string& path);

// Processor time the whole process has used so far (all threads, user and
// system), in seconds.
double ProcessCpuSeconds();

// The engine's log files under dataFolder/Viewstead/, by name.
std::vector<std::string> LogFiles(const std::string& dataFolder);
// The content of the one log file there; "" when there is none.
std::string ReadOnlyLog(const std::string& dataFolder);

// What the process writes to its standard error (file descriptor 2) while
// the object lives. Text() ends the catch.
class StderrCatch {
public:
    StderrCatch();
    ~StderrCatch();
    StderrCatch(const StderrCatch&) = delete;
    StderrCatch& operator=(const StderrCatch&) = delete;
    std::string Text();

private:
    void Restore();
    int m_saved = -1;
    std::string m_path;
};

} // namespace recordertest
