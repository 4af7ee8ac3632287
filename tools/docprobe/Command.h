#pragma once
#include <functional>
#include <string>
#include <vector>

// docprobe: the command-line door to the imaging code. Each command lives in
// its own file and registers itself with a static Register object.
namespace docprobe {

using Args = std::vector<std::string>;
// A command gets the words after its name and returns the process exit code.
using Handler = std::function<int(const Args&)>;

struct Register {
    Register(const char* name, const char* usage, Handler handler);
};

// Removes "--flag" from args; true when it was there.
bool TakeFlag(Args& args, const std::string& flag);
// Removes "--option VALUE..." (count values) from args; false when absent.
// Throws std::invalid_argument when the values are missing.
bool TakeOption(Args& args, const std::string& option, size_t count, std::vector<std::string>& values);

} // namespace docprobe
