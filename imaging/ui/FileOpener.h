#pragma once
#include <functional>
#include <string>

#include <QString>

// Opens a file with the desktop's application for its type. The program hands
// the file's path to the desktop's launcher as one argument (never a command
// line); tests record the paths.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Asks for path to be opened. When no program can open it, now or when
    // the launcher gives up later, ReportOpenFailure runs with the path on
    // the UI thread; false when that is known at once.
    virtual bool Open(const std::wstring& path) = 0;
    // Opens a web page; anything but an "http://" or "https://" link is
    // refused (false) and never reaches the desktop.
    virtual bool OpenLink(const std::wstring& url);
};

// The desktop's opener: runs launcher (found on the PATH) with the path and
// takes a failed start or an exit other than 0 as "no program for it"
// (xdg-open's way of saying so). Without the launcher, Qt's own desktop
// services try, and only their refusal is known.
class DesktopOpener : public FileOpener {
public:
    explicit DesktopOpener(QString launcher = QStringLiteral("xdg-open"));
    bool Open(const std::wstring& path) override;

private:
    QString m_launcher;
};

// True for an "http://" or "https://" link with a host.
bool IsWebLink(const std::wstring& url);

// The opener in force; without one installed, the desktop's.
FileOpener& GetFileOpener();
// Installs an opener (nullptr restores the desktop's). The caller keeps it alive.
void SetFileOpener(FileOpener* opener);

// What the user hears when a file cannot be opened: the program installs a
// message in its language (null: a line on standard error). UI thread only.
void SetOpenFailureReport(std::function<void(const std::wstring& path)> report);
void ReportOpenFailure(const std::wstring& path);
