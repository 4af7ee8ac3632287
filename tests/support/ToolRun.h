#pragma once
// Runs one of the project's tools (built into bin/ beside the test program)
// as a whole process, the way a user does.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output; errors go to the test log
};

// True when the tool was built beside this test program.
bool ToolBuilt(const std::string& tool);

// Runs the tool with the arguments (a shell word list) in the test's
// temporary folder.
ToolRun RunTool(const std::string& tool, const std::string& args);
// The same with the file-size limit (ulimit -f) at kilobytes for the tool:
// a write past it fails, or raises SIGXFSZ where the tool does not ignore it.
ToolRun RunToolUnderFileSizeLimit(const std::string& tool, const std::string& args, long kilobytes);

// What one run of a tool cost, measured on the whole process.
struct ToolCost {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;   // user and system
    long peakKilobytes = 0;  // largest resident size of the tool's own image
    std::string output;      // standard output and standard error together
};

// Runs the tool (no shell) in the test's temporary folder with the
// variables added to the environment, keeps its output, and measures it.
ToolCost MeasureTool(const std::string& tool, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {});

// A tool running in the background (started as MeasureTool does), killed
// with SIGKILL and reaped at the latest when the object goes.
class BackgroundTool {
public:
    BackgroundTool(const std::string& tool, const std::vector<std::string>& args);
    ~BackgroundTool();
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;

    // True while it has not ended.
    bool Running() const;
    // Sends the signal and waits for the tool's end.
    void Kill(int signal);

private:
    pid_t m_pid = -1;
};

// The lines a shell command prints to standard output, without their line
// breaks (readelf, nm, ldd on the built files).
std::vector<std::string> CommandLines(const std::string& command);

} // namespace testsupport
