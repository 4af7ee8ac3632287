#pragma once
// The command table every probe (docprobe, camprobe) shares: each command
// lives in its own file of the probe and registers itself with a static
// Register object; main() hands the words to Dispatch. Results go to standard
// output; the exit code is 0, 1 ("nothing found") or 2 (error).
#include <functional>
#include <string>
#include <vector>

namespace probe {

using Args = std::vector<std::string>;
// A command gets the words after its name and returns the process exit code.
using Handler = std::function<int(const Args&)>;

struct Register {
    Register(const char* name, const char* usage, Handler handler);
};

// Runs the command named by args[0] with the rest; the usage list (exit 2)
// for no or an unknown command; a command's std::exception becomes its
// message and usage (exit 2).
int Dispatch(const char* program, const Args& args);

// Removes "--flag" from args; true when it was there.
bool TakeFlag(Args& args, const std::string& flag);
// Removes "--option VALUE..." (count values) from args; false when absent.
// Throws std::invalid_argument when the values are missing.
bool TakeOption(Args& args, const std::string& option, size_t count, std::vector<std::string>& values);

} // namespace probe
