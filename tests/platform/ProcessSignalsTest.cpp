// The file-size signal as the program and the probes set it up.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/ProcessSignals.h"
#include "support/TempDir.h"

namespace {

// Puts SIGXFSZ's handling and the file-size limit back as the test found them.
class SignalAndLimitScope {
public:
    SignalAndLimitScope()
    {
        sigaction(SIGXFSZ, nullptr, &m_action);
        getrlimit(RLIMIT_FSIZE, &m_limit);
    }
    ~SignalAndLimitScope()
    {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        sigaction(SIGXFSZ, &m_action, nullptr);
    }

private:
    struct sigaction m_action {};
    struct rlimit m_limit {};
};

// Whether SIGXFSZ is ignored in a program started now (through a shell, as
// the desktop's opener is), read from the mask in its own /proc status.
bool IgnoredInAChild()
{
    FILE* pipe = popen("cat /proc/self/status", "r");
    if (!pipe)
        return false;
    std::string status;
    char buffer[512];
    for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        status.append(buffer, n);
    pclose(pipe);
    const size_t at = status.find("SigIgn:");
    EXPECT_NE(at, std::string::npos) << status;
    if (at == std::string::npos)
        return false;
    const unsigned long long ignored = std::stoull(status.substr(at + 7), nullptr, 16);
    return (ignored >> (SIGXFSZ - 1)) & 1;
}

} // namespace

TEST(ProcessSignals, AWritePastTheLimitFailsAndStartedProgramsKeepTheDefault)
{
    SignalAndLimitScope restore;
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_TRUE(IgnoredInAChild()) << "an ignored signal stays ignored across exec";

    platform::CatchFileSizeSignal();
    EXPECT_FALSE(IgnoredInAChild()) << "a caught one starts at its default";
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    EXPECT_NE(now.sa_handler, SIG_DFL);

    // The limit makes the write fail; the signal no longer ends the process.
    testsupport::TempDir dir;
    const int fd = ::open(dir.file("big").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string bytes(4096, 'x');
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), 1000) << "what fits is written";
    errno = 0;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), -1);
    EXPECT_EQ(errno, EFBIG);
    ::close(fd);
}
