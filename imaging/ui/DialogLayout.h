#pragma once
#include <QRect>
#include <QSize>

class QPushButton;
class QWidget;

// Dialog layouts are given in dialog units; these turn them into pixels for
// the dialogs' 8-point font (1.5 pixels across, 1.625 down per unit).
inline int DialogUnitsX(int x)
{
    return (x * 3 + 1) / 2;
}

inline int DialogUnitsY(int y)
{
    return (y * 13 + 4) / 8;
}

inline QRect DialogRect(int x, int y, int width, int height)
{
    return QRect(DialogUnitsX(x), DialogUnitsY(y), DialogUnitsX(width), DialogUnitsY(height));
}

inline QSize DialogSize(int width, int height)
{
    return QSize(DialogUnitsX(width), DialogUnitsY(height));
}

// A push button with a UTF-8 text placed at a rectangle in dialog units. It
// is not made the default by getting the focus; the dialog names its default.
QPushButton* CreateDialogButton(QWidget* parent, const char* utf8Text, const QRect& dialogUnits);
