/*
 * Creates dialog buttons placed in pixels; auto-default, which Qt turns on for buttons in a
 * dialog, is switched off.
 */
#include "imaging/ui/DialogLayout.h"

#include <QPushButton>
#include <QString>

QPushButton* CreateDialogButton(QWidget* parent, const char* utf8Text, const QRect& dialogUnits)
{
    auto* button = new QPushButton(QString::fromUtf8(utf8Text), parent);
    button->setGeometry(
        DialogRect(dialogUnits.x(), dialogUnits.y(), dialogUnits.width(), dialogUnits.height()));
    button->setAutoDefault(false);
    return button;
}
