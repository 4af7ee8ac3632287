#pragma once
// Text drawing needs Qt's GUI application object (it owns the font
// database); one per test program, made on first use.
#include <QGuiApplication>

namespace imagingtest {

inline void NeedGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_imaging";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace imagingtest
