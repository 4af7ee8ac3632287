#pragma once
// The camera source's log, "qv_use_video.log" in the temporary folder: one
// file for the whole process, opened (and so emptied) on first use. Lines read
// "source:operation:place:text", failures add ": Code = <hex HRESULT>".
// Safe from any thread.
#include "platform/WinTypes.h"

class CLogFile;

namespace camdev {

CLogFile& CaptureLog();

// "..\src\USBCamra:where:line:text"
void LogStep(const char* where, int line, const char* text);
// "..\src\USBCamra:where:line:text: Code = 80004005"
void LogFailure(const char* where, int line, const char* text, HRESULT code);
// "..\src\USBCamra:where:line" followed by suffix as it stands (step markers).
void LogMarker(const char* where, int line, const char* suffix = "");

} // namespace camdev
