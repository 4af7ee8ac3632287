#include <cstdio>
#include <map>
#include <stdexcept>

#include "Command.h"
#include "platform/MemoryTuning.h"

namespace docprobe {
namespace {

struct Entry {
    std::string usage;
    Handler handler;
};

std::map<std::string, Entry>& Commands()
{
    static std::map<std::string, Entry> commands;
    return commands;
}

int Usage()
{
    std::fprintf(stderr, "usage: docprobe COMMAND ...\n");
    for (const auto& [name, entry] : Commands())
        std::fprintf(stderr, "  docprobe %s %s\n", name.c_str(), entry.usage.c_str());
    return 2;
}

} // namespace

Register::Register(const char* name, const char* usage, Handler handler)
{
    Commands()[name] = Entry{usage, std::move(handler)};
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

bool TakeOption(Args& args, const std::string& option, size_t count, std::vector<std::string>& values)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option)
            continue;
        if (i + count >= args.size())
            throw std::invalid_argument(option + " needs " + std::to_string(count) + " value(s)");
        values.assign(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i + count) + 1);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + count) + 1);
        return true;
    }
    return false;
}

} // namespace docprobe

int main(int argc, char** argv)
{
    using namespace docprobe;
    platform::KeepImageBuffersInHeap();
    if (argc < 2)
        return Usage();
    auto it = Commands().find(argv[1]);
    if (it == Commands().end())
        return Usage();
    Args args(argv + 2, argv + argc);
    try {
        return it->second.handler(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "docprobe %s: %s\nusage: docprobe %s %s\n", argv[1], e.what(), argv[1],
                     it->second.usage.c_str());
        return 2;
    }
}
