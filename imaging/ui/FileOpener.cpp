#include "imaging/ui/FileOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {

class DesktopOpener : public FileOpener {
public:
    bool Open(const std::wstring& path) override
    {
        if (path.empty())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(path)));
    }
};

DesktopOpener g_desktop;
FileOpener* g_opener = nullptr;  // UI thread only

} // namespace

FileOpener& GetFileOpener()
{
    return g_opener ? *g_opener : g_desktop;
}

void SetFileOpener(FileOpener* opener)
{
    g_opener = opener;
}
