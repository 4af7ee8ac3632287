#pragma once
#include <string>

// Opens a file with the desktop's application for its type. The program hands
// the file's URL to the desktop (never a command line); tests record the paths.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool Open(const std::wstring& path) = 0;
};

// The opener in force; without one installed, the desktop's.
FileOpener& GetFileOpener();
// Installs an opener (nullptr restores the desktop's). The caller keeps it alive.
void SetFileOpener(FileOpener* opener);
