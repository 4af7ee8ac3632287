// ipcprobe: the other side of the program's messages with other programs:
// a window that listens under a title, a sender, and the image-text
// exchange through shared memory.
#include "ProbeCommands.h"

int main(int argc, char** argv)
{
    return probe::Dispatch("ipcprobe", probe::Args(argv + 1, argv + argc));
}
