#pragma once
#include <string>

// Opens a file with the desktop's application for its type. The program hands
// the file's URL to the desktop (never a command line); tests record the paths.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool Open(const std::wstring& path) = 0;
    // Opens a web page; anything but an "http://" or "https://" link is
    // refused (false) and never reaches the desktop.
    virtual bool OpenLink(const std::wstring& url);
};

// True for an "http://" or "https://" link with a host.
bool IsWebLink(const std::wstring& url);

// The opener in force; without one installed, the desktop's.
FileOpener& GetFileOpener();
// Installs an opener (nullptr restores the desktop's). The caller keeps it alive.
void SetFileOpener(FileOpener* opener);
