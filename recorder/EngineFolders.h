#pragma once
// Where the engine finds its log folder and the audio library. The engine
// links no Qt, so it keeps these two answers of the program's platform layer
// (platform::CommonAppDataFolder, platform::ModuleFolderOf) to itself, with
// the same rules. Each answer follows the environment at the time of the call.
#include <string>

namespace encodra {

// $XDG_DATA_HOME, else the home folder's .local/share.
std::string CommonAppDataFolder();
// The folder of the engine's own file, without a trailing slash: the
// library's, or the executable's when the engine is linked into a program.
// Empty when unknown.
std::string EngineFolder();

} // namespace encodra
