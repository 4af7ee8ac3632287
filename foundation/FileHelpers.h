#pragma once
// Whole-file input and output, existence and size tests and folder creation on
// narrow (UTF-8) paths. Results are the file status codes of StatusCodes.h.
#include <cstdint>
#include <string>

namespace platform {
struct WriteFailure;
}

// True when the path names an existing file or folder.
bool FileExists(const std::string& path);
// Creates every missing folder of the path up to its last '/'.
// 0, -3000 (path longer than 260 characters) or -2999 (errno then says why).
int CreateFolders(const std::string& path);
// Size of an existing readable file, else 0.
std::int64_t FileSize(const std::string& path);
// Reads up to size bytes from the start of the file. 0 when at least one byte
// was read (the count goes to *bytesRead when given), else -2991, -2996, -2995.
int ReadWholeFile(void* buffer, int size, const std::string& path, int* bytesRead = nullptr);
// Makes the file hold exactly the given bytes. Written to a temporary file in
// the same folder and renamed over the target, so a failure leaves the old file
// whole. 0, a CreateFolders code, -2996 or -2995; the cause of a folder,
// create or write failure goes to *why (when given).
int WriteWholeFile(const void* data, int size, const std::string& path, platform::WriteFailure* why = nullptr);
// Folder of the running program file, ending in '/'.
std::string GetModuleFolder();
// Handle of the module holding this code (from dladdr); nullptr on failure.
void* GetSelfModuleHandle();
