#pragma once
// The message numbers the program exchanges with other programs, and the
// probe's printing of them.
#include <cstdio>
#include <string>

#include "platform/Messages.h"

namespace ipcprobe {

constexpr unsigned kShareImagePath = WM_USER + 256;
constexpr unsigned kImagePathReady = WM_USER + 257;
constexpr unsigned kAssistantExit = WM_USER + 1000;
// The program's own window title and the shared-memory object's name.
constexpr const wchar_t* kProgramTitle = L"NorvaleClearshot (Ver1.0.3.0)";
constexpr const char* kMappingName = "/LumicorImageDataMap";

inline std::string MessageName(unsigned message)
{
    std::string name = "WM_USER+" + std::to_string(message - WM_USER);
    if (message == kShareImagePath)
        name += " (WM_SHARE_IMAGE_PATH)";
    else if (message == kImagePathReady)
        name += " (WM_IMAGE_PATH_READY)";
    else if (message == kAssistantExit)
        name += " (WM_ASSISTANT_EXIT)";
    return name;
}

// Runs the Qt event loop of this thread until stop() or the limit (ms;
// negative: until SIGINT or SIGTERM). False when the limit ended it.
bool RunLoop(int limitMs, bool* stop);

} // namespace ipcprobe
