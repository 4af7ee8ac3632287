#pragma once
// Text drawing needs Qt's GUI application object (it owns the font
// database); one per benchmark program, made on first use, offscreen unless
// a platform is named.
#include <QGuiApplication>

namespace bench {

inline void NeedFonts()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumicor_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace bench
