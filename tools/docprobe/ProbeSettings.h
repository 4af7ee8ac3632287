#pragma once
// What the commands that run a capture share: the settings of a "Sys.ini" and
// the GUI application object the watermark's text drawing needs.
#include <memory>
#include <string>

#include "foundation/SettingsRecord.h"

class QGuiApplication;

namespace docprobe {

// Loads the settings of iniPath from a private copy, since loading writes
// every key back and the caller's file must stay as it is. On failure tells
// why on standard error, naming the command, and returns false.
bool LoadSettingsCopy(const char* command, const std::string& iniPath, SettingsRecord& settings);

// Qt's GUI application on the offscreen platform (unless QT_QPA_PLATFORM says
// otherwise); keep it alive while images are processed.
class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    std::unique_ptr<QGuiApplication> m_app;
};

} // namespace docprobe
