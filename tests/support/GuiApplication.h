#pragma once
// One Qt application object per test program, made on first use: a
// QGuiApplication on the offscreen platform, since text drawing needs its
// font database, and posted messages and event loops work under it too.
// Widget-test programs register WidgetEnvironment instead, which makes a
// QApplication before any test runs.
#include <cstdlib>

#include <QGuiApplication>

namespace testsupport {

inline void NeedGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "lumicor-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace testsupport
