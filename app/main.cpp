#include <cstdio>

#include "platform/MemoryTuning.h"

int main()
{
    platform::KeepImageBuffersInHeap();
    std::fputs("Lumicor: the main window is not built yet. The libraries, tools and tests are.\n", stderr);
    return 1;
}
