/*
 * Works out the data folder from environment variables with fallbacks, and the engine's own folder
 * from what the dynamic loader knows about its code. An environment variable that is set but empty
 * counts as unset.
 */
#include "recorder/EngineFolders.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace encodra {
namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // For "/a.so" the folder is "/"; an empty result would mean unknown.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // readlink writes no terminator, so the string is built from the returned length.
    if (n <= 0)
        return {};
    return ParentOf(std::string(buffer, static_cast<size_t>(n)));
}

} // namespace

std::string CommonAppDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return data;
    return HomeFolder() + "/.local/share";
}

std::string EngineFolder()
{
    Dl_info info{};
    // dladdr names the loaded object that contains this function's own address.
    if (!dladdr(reinterpret_cast<const void*>(&EngineFolder), &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::string file = info.dli_fname;
    // A program started through the search path is known only by its name.
    if (file.find('/') == std::string::npos)
        return ExecutableFolder();
    char resolved[PATH_MAX];
    // Links are followed to the real file; if that fails, the loader's path is used as it is.
    if (realpath(file.c_str(), resolved))
        file = resolved;
    return ParentOf(file);
}

} // namespace encodra
