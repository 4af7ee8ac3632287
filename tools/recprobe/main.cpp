/*
 * Takes the engine choice out of the arguments before a command is dispatched; a bad choice ends
 * the program with 2.
 */
#include <cstdio>
#include <stdexcept>

#include "Recprobe.h"
#include "platform/ProcessSignals.h"

int main(int argc, char** argv)
{
    platform::CatchFileSizeSignal();
    probe::Args args(argv + 1, argv + argc);
    try {
        recprobe::ChooseEngine(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "recprobe: %s\n", e.what());
        return 2;
    }
    return probe::Dispatch("recprobe", args);
}
