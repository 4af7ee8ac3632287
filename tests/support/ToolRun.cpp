/*
 * Runs tools from the test program's own folder as child processes, in two ways. RunCommand goes
 * through a shell and collects standard output and an exit code. Spawn forks and execs directly,
 * so the id it returns is the tool's own and can be measured or signalled. MeasureTool polls such
 * a child until it ends, while BackgroundTool keeps the id so that a test can kill the tool
 * midway.
 */
#include "support/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Folders.h"

extern char** environ;

namespace testsupport {

bool ToolBuilt(const std::string& tool)
{
    return std::filesystem::exists(platform::ExecutableFolder() + "/" + tool);
}

namespace {

ToolRun RunCommand(const std::string& limits, const std::string& tool, const std::string& args)
{
    ToolRun run;
    // The limits text sits between the cd and the tool, so it must be empty or end in "&& ": with
    // "ulimit -f 64 && " the shell runs cd, then ulimit, then the tool under that limit. The
    // arguments stay unquoted for the shell to split.
    const std::string command = "cd '" + testing::TempDir() + "' && " + limits + "'" +
                                platform::ExecutableFolder() + "/" + tool + "' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1, as does a run whose pipe could not
    // be opened.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadLink(const std::string& link)
{
    // A link that cannot be read, as when the process has gone, gives an empty string instead of
    // an exception.
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

} // namespace

ToolRun RunTool(const std::string& tool, const std::string& args)
{
    return RunCommand("", tool, args);
}

ToolRun RunToolUnderFileSizeLimit(const std::string& tool, const std::string& args, long kilobytes)
{
    // ulimit -f counts blocks of 1024 bytes.
    return RunCommand("ulimit -f " + std::to_string(kilobytes) + " && ", tool, args);
}

namespace {

// Starts the tool (no shell) in the test's temporary folder with the
// variables added to the environment, its output into the file descriptor
// (thrown away for -1): the child's id, or -1.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& environment,
            int output = -1)
{
    const std::string folder = testing::TempDir();
    // Everything the child needs is made before the fork: it only calls
    // what is safe between fork and exec.
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    // argv and envp point into the strings of words and variables, so each of those vectors must
    // be complete before its pointers are taken: a later insertion could move the strings.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** e = environ; *e; ++e) {
        // An inherited variable is dropped when the caller gives one of the same name. For
        // "PATH=/bin" the name is "PATH", and the first five characters of each given entry are
        // compared with "PATH=", so "PATH2=x" does not replace it.
        const std::string name = std::string(*e).substr(0, std::strcspn(*e, "="));
        bool replaced = false;
        for (const std::string& v : environment)
            replaced = replaced || v.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            variables.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int into = output >= 0 ? output : ::open("/dev/null", O_WRONLY);
        // Exit code 126 means the folder or the output could not be set up, 127 that the exec
        // failed. _exit is used because exit would run the test program's exit handlers and flush
        // its copied stdio buffers in the child.
        if (into < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(into, 1) < 0 || ::dup2(into, 2) < 0)
            ::_exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

} // namespace

ToolCost MeasureTool(const std::string& tool, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment)
{
    ToolCost cost;
    const std::string path = platform::ExecutableFolder() + "/" + tool;
    std::string outputName = testing::TempDir() + "/tool-output-XXXXXX";
    // The name is unlinked right after opening, so the file lasts only while a descriptor to it is
    // open and no later return has to delete it.
    const int output = ::mkstemp(outputName.data());
    if (output < 0)
        return cost;
    ::unlink(outputName.c_str());
    struct CloseOutput {
        int fd;
        ~CloseOutput() { ::close(fd); }
    } closeOutput{output};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = Spawn(path, args, environment, output);
    if (child < 0)
        return cost;
    // The child's own peak from /proc while it runs: the resource usage
    // that wait4 reports counts the fork's copy of this test program too.
    // The high-water mark only grows while one image runs, so the last
    // reading before the child ends holds its peak.
    const std::string status = "/proc/" + std::to_string(child) + "/status";
    // The exe link in /proc holds a resolved path, so the tool's path is resolved too before the
    // two are compared.
    const std::string toolImage = std::filesystem::weakly_canonical(path).string();
    int exitStatus = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG returns 0 while the child runs, which leads on to another memory reading. Once
        // the child has ended, the same call reaps it and fills in exitStatus and usage.
        const pid_t ended = ::wait4(child, &exitStatus, WNOHANG, &usage);
        if (ended == child)
            break;
        if (ended < 0)
            return cost;
        // The image first: read after the status, a status of the copy from
        // before the exec would count as the tool's.
        const bool execed = ReadLink("/proc/" + std::to_string(child) + "/exe") == toolImage;
        if (std::FILE* f = execed ? std::fopen(status.c_str(), "r") : nullptr) {
            char line[256];
            long kb = 0;
            bool image = false;
            // A process that has ended but is not yet reaped has no VmHWM line; image then stays
            // false and the reading is skipped. A tool that ends before the first good reading
            // leaves the peak at 0.
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                    image = true;
            std::fclose(f);
            if (image)
                cost.peakKilobytes = std::max(cost.peakKilobytes, kb);
        }
        // The end is noticed only at the next poll, so wallSeconds can exceed the true run time by
        // about this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 1 second and 250000 microseconds become 1.25.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.exitCode = WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
    char buffer[4096];
    ssize_t n = 0;
    // The child wrote through the same open file, so the shared offset stands after its output.
    // pread takes its own offset and starts from 0.
    for (off_t at = 0; (n = ::pread(output, buffer, sizeof buffer, at)) > 0; at += n)
        cost.output.append(buffer, static_cast<std::size_t>(n));
    return cost;
}

BackgroundTool::BackgroundTool(const std::string& tool, const std::vector<std::string>& args)
    : m_pid(Spawn(platform::ExecutableFolder() + "/" + tool, args, {}))
{
}

BackgroundTool::~BackgroundTool()
{
    // Does nothing if the test has already called Kill, since m_pid is then -1.
    Kill(SIGKILL);
}

bool BackgroundTool::Running() const
{
    // WNOWAIT leaves an ended child unreaped, so Kill can still wait for it. When nothing has
    // ended, waitid also returns 0, and only the zero si_pid tells that the tool is running.
    siginfo_t info{};
    return m_pid > 0 && ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void BackgroundTool::Kill(int signal)
{
    // A failed Spawn leaves -1 here, and kill would take -1 as every process it may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, signal);
    ::waitpid(m_pid, nullptr, 0);
    // Once reaped, the id may be given to another process, so it must not be signalled again.
    m_pid = -1;
}

std::vector<std::string> CommandLines(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    if (!pipe)
        return lines;
    char line[4096];
    // fgets stops at 4095 characters, so a longer line comes back as several entries.
    while (std::fgets(line, sizeof(line), pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

} // namespace testsupport
