// The one folder answer that needs Qt: the desktop's pictures setting.
#include "platform/Folders.h"

#include <QStandardPaths>
#include <QString>

namespace platform {

std::string PicturesFolder()
{
    QString p = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (p.isEmpty())
        return HomeFolder();
    return p.toStdString();
}

} // namespace platform
