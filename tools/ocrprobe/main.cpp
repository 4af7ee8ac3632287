// ocrprobe: the command-line door to the character classifier, on the
// probes' shared command table.
#include "ProbeCommands.h"

int main(int argc, char** argv)
{
    return probe::Dispatch("ocrprobe", probe::Args(argv + 1, argv + argc));
}
