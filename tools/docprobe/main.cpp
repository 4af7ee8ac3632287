#include "Command.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv)
{
    platform::KeepImageBuffersInHeap();
    return probe::Dispatch("docprobe", probe::Args(argv + 1, argv + argc));
}
