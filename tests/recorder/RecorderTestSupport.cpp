/*
 * Gives the recorder tests their access to the process around them: shared libraries, processor
 * time, log files and standard error. A global test environment points XDG_DATA_HOME at a
 * temporary folder before the first test runs, so a log goes there unless a test names another
 * folder. StderrCatch redirects file descriptor 2, which the whole process shares, into a
 * temporary file until Text() or the destructor puts it back.
 */
#include "recorder/RecorderTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace recordertest {
namespace {

// Whatever an engine logs during the tests goes to a folder of this program,
// never to the user's data folder; a test that reads the log sets its own.
class LogFolderEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_folder = std::make_unique<testsupport::TempDir>();
        setenv("XDG_DATA_HOME", m_folder->str().c_str(), 1);
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<testsupport::TempDir> m_folder;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
testing::Environment* const g_logFolder = testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

} // namespace

Library::Library(const std::string& path)
{
    // Clears an error left by an earlier call, so the text read below belongs to this dlopen.
    dlerror();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : path + ": not loaded";
    }
}

Library::~Library()
{
    if (m_handle)
        dlclose(m_handle);
}

double ProcessCpuSeconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool IsMapped(const std::string& path)
{
    // RTLD_NOLOAD finds a library only if it is already loaded. A hit still adds a reference,
    // which must be given back or the check itself would keep the library mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

std::vector<std::string> LogFiles(const std::string& dataFolder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + "/Viewstead", error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadOnlyLog(const std::string& dataFolder)
{
    const std::vector<std::string> names = LogFiles(dataFolder);
    // Several files also give "", so a test cannot read the wrong one by chance.
    if (names.size() != 1)
        return "";
    return testsupport::ReadFileBytes(dataFolder + "/Viewstead/" + names[0]);
}

StderrCatch::StderrCatch()
{
    // Text buffered before the catch must go to the old target, not into the file.
    std::fflush(stderr);
    std::string pattern = testing::TempDir() + "stderr-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return;
    // mkstemp has put the real name into pattern. An empty m_path marks a catch that never began.
    m_path = pattern;
    m_saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

StderrCatch::~StderrCatch()
{
    Restore();
    if (!m_path.empty())
        std::remove(m_path.c_str());
}

void StderrCatch::Restore()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    // Makes a second call do nothing, as when the destructor runs after Text().
    m_saved = -1;
}

std::string StderrCatch::Text()
{
    Restore();
    return m_path.empty() ? "" : testsupport::ReadFileBytes(m_path);
}

} // namespace recordertest
