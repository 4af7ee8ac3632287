#pragma once
// The camera-service client's log, "qv_http_video.log" in the temporary
// folder: emptied at the first line of a run and kept open, one line
// "Time: HH:MM:SS.mmm - message" per call, flushed at once. Messages are not
// cut. Safe from any thread; when the file cannot be opened nothing is logged.
void WriteHttpVideoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
