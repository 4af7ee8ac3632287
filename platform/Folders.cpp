/*
 * Builds folder paths from environment variables with fallbacks, and program folders from the
 * kernel's or loader's record of the file, without creating a folder or checking that it exists.
 */
#include "platform/Folders.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// Gives "/usr/bin" for "/usr/bin/tool", "/" for "/tool", and an empty string when there is no
// slash.
std::string ParentOf(const std::string& path)
{
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return {};
    return pos == 0 ? std::string("/") : path.substr(0, pos);
}

} // namespace

std::string HomeFolder()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string UserAppDataFolder()
{
    return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config") + "/Lumicor";
}

std::string CommonAppDataFolder()
{
    return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}

std::string TempFolder()
{
    return EnvOr("TMP", EnvOr("TMPDIR", "/tmp"));
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating zero, so the string is built from the returned length.
    return ParentOf(std::string(buf, static_cast<size_t>(n)));
}

std::string ModuleFolderOf(const void* codeAddress)
{
    Dl_info info{};
    if (!dladdr(codeAddress, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::string file = info.dli_fname;
    // The loader may know the main program just by the bare name it was started with, which does
    // not tell its folder.
    if (file.find('/') == std::string::npos)
        return ExecutableFolder();
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved))
        file = resolved;
    return ParentOf(file);
}

} // namespace platform
