#pragma once
// Looking for a network camera through the camera module libKolt_WMP.so in
// the program's folder (loaded with platform::LoadModule, so a test can install
// a loader of its own).
#include <chrono>
#include <functional>
#include <string>

// The module's file name, in the program's folder.
inline constexpr const char* kKoltModuleFile = "libKolt_WMP.so";
// A scan gives the camera this many chances to answer, this far apart.
inline constexpr int kKoltScanAttempts = 10;
inline constexpr std::chrono::milliseconds kKoltScanPause{300};

// What ScanKoltDevice answers.
enum KoltScanResult : int {
    KOLT_SCAN_DONE = 0,              // the scan ran, whether a camera answered or not
    KOLT_SCAN_NO_LIBRARY = 3,        // the module cannot be loaded
    KOLT_SCAN_NO_ENTRY_POINT = 4,    // one of its three scan entry points is missing
};

struct KoltScanOptions {
    // Waits between two unanswered attempts, given kKoltScanPause; empty: sleeps.
    std::function<void(std::chrono::milliseconds)> wait;
};

// Scans for a network camera on the calling thread, blocking: up to
// kKoltScanAttempts attempts, about three seconds when none answers. When a
// camera answers, its address text (converted from the ANSI page) is written to
// name, cut to nameCapacity - 1 characters and terminated; otherwise name is
// left untouched. A null name or a capacity below 1 takes nothing. On 3 or 4,
// *failure (when given) receives the loader's reason, naming the file or entry
// point. The module is released before returning.
int ScanKoltDevice(wchar_t* name, int nameCapacity, const KoltScanOptions& options = {},
                   std::string* failure = nullptr);
