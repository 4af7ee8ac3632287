#pragma once
// Recognition's log: one line for each decision about a page that its text
// does not show (such as the quarter turn it was read in). Lines go to
// standard error, where ocrprobe prints its times and the program's session
// keeps its messages, unless a sink is set. Safe from several threads.
#include <functional>
#include <string>

// Formats one line (no newline needed) and hands it to the sink.
void LogRecognition(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the lines go from now on; an empty sink restores standard error.
// Returns the sink it replaces.
using RecognitionLogSink = std::function<void(const std::string& line)>;
RecognitionLogSink SetRecognitionLogSink(RecognitionLogSink sink);
