#pragma once
#include <string>

#include "foundation/LogFile.h"
#include "foundation/SettingsRecord.h"

class QPainter;
class QRect;

// Prints one image file on a printer the user picks, at its original size or
// fitted to the page, and records the steps in "log.log" in the working folder.
class CPrintJob {
public:
    // Starts a fresh "log.log".
    explicit CPrintJob(int language);
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // False when the picture cannot be read (no printing starts), when no
    // printer was chosen, or when a copy could not be printed; the user is told
    // in the first two cases.
    bool PrintImageFile(std::wstring path);
    // Draws the picture on the page the painter has open. False when the
    // picture cannot be read (the page stays empty).
    bool DrawImageFile(QPainter& printer, const QRect& area, const std::wstring& path);

    // Read: PrintType, DeviceMode, XDPI, YDPI.
    SettingsRecord m_Settings;
    CLogFile m_Log;
    std::wstring m_TextPrintFailure;
    std::wstring m_TextNoPicture;
};
