/*
 * Opens one process-wide log on first use and writes step, failure and marker lines to it in a
 * fixed format.
 */
#include "camera/capture/CaptureLog.h"

#include "foundation/LogFile.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace camdev {
namespace {

constexpr const char* kSource = "..\\src\\USBCamra";

} // namespace

CLogFile& CaptureLog()
{
    // A local static is initialised once even when several threads arrive together, so the file is
    // opened a single time.
    static CLogFile* const log = [] {
        auto* file = new CLogFile;  // lives as long as the process: threads may log while it ends
        file->Open(platform::Utf8ToWide(platform::TempFolder() + "/qv_use_video.log"));
        return file;
    }();
    return *log;
}

void LogStep(const char* where, int line, const char* text)
{
    CaptureLog().Write("%s:%s:%d:%s", kSource, where, line, text);
}

void LogFailure(const char* where, int line, const char* text, HRESULT code)
{
    // The cast matches %X, which expects an unsigned value.
    CaptureLog().Write("%s:%s:%d:%s: Code = %X", kSource, where, line, text, static_cast<unsigned>(code));
}

void LogMarker(const char* where, int line, const char* suffix)
{
    CaptureLog().Write("%s:%s:%d%s", kSource, where, line, suffix);
}

} // namespace camdev
