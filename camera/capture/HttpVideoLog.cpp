#include "camera/capture/HttpVideoLog.h"

#include <cstdarg>

#include "camera/VideoLog.h"

void WriteHttpVideoLog(const char* format, ...)
{
    // Lives as long as the process: the stream thread may still log while it ends.
    static VideoLog* const log = new VideoLog("qv_http_video.log", VideoLog::kWholeMessages);
    va_list args;
    va_start(args, format);
    log->WriteV(format, args);
    va_end(args);
}
