// appprobe: the program's real start-up, timed as a whole process.
#include <cstdlib>

#include "ProbeCommands.h"

int main(int argc, char** argv)
{
    // Offscreen unless the caller names a platform (a screenshot under Xvfb does).
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return probe::Dispatch("appprobe", probe::Args(argv + 1, argv + argc));
}
