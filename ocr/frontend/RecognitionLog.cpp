/*
 * Formats each line before taking the one mutex that guards both the sink's use and its
 * replacement.
 */
#include "ocr/frontend/RecognitionLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
RecognitionLogSink g_sink;

} // namespace

void LogRecognition(const char* format, ...)
{
    // Longer lines are cut to 1023 bytes.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_sink) {
        // Runs under g_lock, so a sink must not call back into either function here.
        g_sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line);
}

RecognitionLogSink SetRecognitionLogSink(RecognitionLogSink sink)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return std::exchange(g_sink, std::move(sink));
}
