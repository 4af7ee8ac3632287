// ocrprobe: the command-line door to the character classifier, on the
// probes' shared command table.
#include "ProbeCommands.h"

int main(int argc, char** argv)
{
    probe::Args args(argv + 1, argv + argc);
    // "ocrprobe IMAGE ..." reads the page's text.
    if (!args.empty() && args[0].rfind("--", 0) != 0)
        args.insert(args.begin(), "--text");
    return probe::Dispatch("ocrprobe", args);
}
