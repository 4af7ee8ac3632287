#include "support/ToolRun.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/Folders.h"

namespace testsupport {

bool ToolBuilt(const std::string& tool)
{
    return std::filesystem::exists(platform::ExecutableFolder() + "/" + tool);
}

namespace {

ToolRun RunCommand(const std::string& limits, const std::string& tool, const std::string& args)
{
    ToolRun run;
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
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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

std::vector<std::string> CommandLines(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    if (!pipe)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

} // namespace testsupport
