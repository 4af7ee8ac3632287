#pragma once
#include <string>

namespace platform {

// Where the Windows shell folders live on this system. Each answer follows the
// environment at the time of the call, so tests can move them. All but
// PicturesFolder need no Qt (platform_base).

// The user's application-data folder: $XDG_CONFIG_HOME/Lumicor, else ~/.config/Lumicor.
std::string UserAppDataFolder();
// The common application-data folder: $XDG_DATA_HOME, else ~/.local/share.
std::string CommonAppDataFolder();
// The user's pictures folder ($XDG_PICTURES_DIR or the desktop's setting,
// else ~/Pictures), else the home folder when no pictures folder is known.
std::string PicturesFolder();
// The home folder ($HOME, else the password database).
std::string HomeFolder();
// The temporary folder: $TMP, else $TMPDIR, else /tmp.
std::string TempFolder();
// The folder of the running executable, without a trailing slash.
std::string ExecutableFolder();
// The folder of the module (executable or shared library) that holds the given
// code address, without a trailing slash; empty when unknown.
std::string ModuleFolderOf(const void* codeAddress);

} // namespace platform
