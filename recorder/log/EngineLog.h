#pragma once
// The engine's log: one plain-text file per process, made on the first line
// as <common application-data folder>/Viewstead/vplog_YYYYMMDD_hhmmss.txt
// (the local time of that line) and emptied if it exists. Every line is
// "YYYY-MM-DD hh:mm:ss:mmm : message\n", flushed at once; nothing rotates it.

namespace encodra {

// printf-style; any thread. A message is cut to 1023 bytes, between UTF-8
// characters (a character cut short goes whole). When the folder
// or the file cannot be made the line is dropped and the next call tries
// again; the engine's work goes on either way.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For unit tests only; not exported from the library.
struct LogTime {
    int year, month, day, hour, minute, second, millisecond;
};
using LogClock = LogTime (*)();
// Stamps lines (and names the next file) by clock; nullptr restores the
// system's local time.
void SetLogClock(LogClock clock);
// Closes the file, so the next line opens a new one.
void ResetLog();

} // namespace encodra
