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

bool IsWebLink(const std::wstring& url)
{
    const QUrl link(QString::fromStdWString(url), QUrl::StrictMode);
    return link.isValid() && (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")) &&
           !link.host().isEmpty();
}

bool FileOpener::OpenLink(const std::wstring& url)
{
    return IsWebLink(url) && QDesktopServices::openUrl(QUrl(QString::fromStdWString(url), QUrl::StrictMode));
}

FileOpener& GetFileOpener()
{
    return g_opener ? *g_opener : g_desktop;
}

void SetFileOpener(FileOpener* opener)
{
    g_opener = opener;
}
