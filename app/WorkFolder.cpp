/*
 * Builds the working folder's path and enters it.
 */
#include "app/WorkFolder.h"

#include <QDir>
#include <QString>

#include "platform/Folders.h"

std::wstring CreateWorkFolder()
{
    QString path = QString::fromStdString(platform::CommonAppDataFolder());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QStringLiteral("Brenholt Software/");
    // mkpath also succeeds when the folder exists; setCurrent runs only after that, so a failed
    // creation leaves the current directory alone.
    if (!QDir().mkpath(path) || !QDir::setCurrent(path))
        return {};
    return path.toStdWString();
}
