#include "ProbeSettings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include <QGuiApplication>

#include "foundation/SettingsFile.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace docprobe {

bool LoadSettingsCopy(const char* command, const std::string& iniPath, SettingsRecord& settings)
{
    std::error_code ec;
    if (!fs::is_regular_file(iniPath, ec)) {
        std::fprintf(stderr, "docprobe %s: no settings file %s\n", command, iniPath.c_str());
        return false;
    }
    std::string copy = platform::TempFolder() + "/docprobe-sys-XXXXXX";
    const int fd = mkstemp(copy.data());
    if (fd < 0) {
        std::fprintf(stderr, "docprobe %s: cannot make a temporary file\n", command);
        return false;
    }
    close(fd);
    const bool copied = fs::copy_file(iniPath, copy, fs::copy_options::overwrite_existing, ec);
    const bool loaded = copied && EnsureSettingsFile(platform::Utf8ToWide(copy), settings) && LoadSettings(settings);
    fs::remove(copy, ec);
    if (!loaded)
        std::fprintf(stderr, "docprobe %s: cannot read %s\n", command, iniPath.c_str());
    return loaded;
}

namespace {
// QGuiApplication keeps references to these for its lifetime.
int g_argc = 1;
char g_name[] = "docprobe";
char* g_argv[] = {g_name, nullptr};
} // namespace

OffscreenGui::OffscreenGui()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_app = std::make_unique<QGuiApplication>(g_argc, g_argv);
}

OffscreenGui::~OffscreenGui() = default;

} // namespace docprobe
