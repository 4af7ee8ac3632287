/*
 * Keeps a table of named commands and runs the one the command line asks for. Register objects
 * fill the table during static initialization, and Dispatch then looks up the first word and
 * passes on the rest. Handlers can pull flags and options out of their own copy of the words with
 * TakeFlag and TakeOption, leaving the positional ones.
 */
#include "ProbeCommands.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace probe {
namespace {

struct Entry {
    std::string usage;
    Handler handler;
};

std::map<std::string, Entry>& Commands()
{
    // Built on first use, so a Register object in another source file finds it ready whatever the
    // initialization order.
    static std::map<std::string, Entry> commands;
    return commands;
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s COMMAND ...\n", program);
    for (const auto& [name, entry] : Commands())
        std::fprintf(stderr, "  %s %s %s\n", program, name.c_str(), entry.usage.c_str());
    return 2;
}

} // namespace

Register::Register(const char* name, const char* usage, Handler handler)
{
    // A name registered twice keeps the later entry.
    Commands()[name] = Entry{usage, std::move(handler)};
}

int Dispatch(const char* program, const Args& args)
{
    if (args.empty())
        return Usage(program);
    auto it = Commands().find(args[0]);
    if (it == Commands().end())
        return Usage(program);
    try {
        return it->second.handler(Args(args.begin() + 1, args.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s %s: %s\nusage: %s %s %s\n", program, args[0].c_str(), e.what(), program,
                     args[0].c_str(), it->second.usage.c_str());
        return 2;
    }
}

bool TakeFlag(Args& args, const std::string& flag)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == flag) {
            args.erase(it);
            return true;
        }
    }
    return false;
}

// Takes the first occurrence only and leaves values untouched when there is none.
bool TakeOption(Args& args, const std::string& option, size_t count, std::vector<std::string>& values)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option)
            continue;
        // With {in, --size, 640, 480} and count 2, i is 1 and 3 < 4 passes, leaving {in}; without
        // the 480, 3 >= 3 throws.
        if (i + count >= args.size())
            throw std::invalid_argument(option + " needs " + std::to_string(count) + " value(s)");
        values.assign(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i + count) + 1);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + count) + 1);
        return true;
    }
    return false;
}

} // namespace probe
