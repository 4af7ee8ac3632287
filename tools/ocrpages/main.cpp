// ocrpages: the recognition benchmark's pages and its one error count, apart
// from the trainer's rendering and distortions so that the figures do not
// share the trainer's assumptions.
#include <QGuiApplication>

#include "ProbeCommands.h"

int main(int argc, char** argv)
{
    // Qt draws the pages; it needs its GUI object, offscreen unless a
    // platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return probe::Dispatch("ocrpages", probe::Args(argv + 1, argv + argc));
}
