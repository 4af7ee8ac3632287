#include "app/ui/controls/BitmapResource.h"

#include <QString>

// The pictures are compiled into this static library; registering them here
// keeps the linker from dropping them.
static void RegisterAppBitmaps()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(app_bitmaps);
        return true;
    }();
    (void)done;
}

QImage LoadBitmapResource(int id)
{
    RegisterAppBitmaps();
    return QImage(QStringLiteral(":/app/%1.png").arg(id));
}
