// ocrprobe: the command-line door to the character classifier, on the
// probes' shared command table.
#include <sched.h>

#include <opencv2/core.hpp>

#include "ProbeCommands.h"
#include "platform/MemoryTuning.h"

int main(int argc, char** argv)
{
    // As the program runs: a page's full-size temporaries are reused from
    // the heap instead of being faulted in afresh for every step.
    platform::KeepImageBuffersInHeap();
    // OpenCV sizes its thread pool by the machine's cores, not by the ones
    // this process may run on: pinned to one core (as the benchmark runs
    // each reader), its idle workers would only spin beside the work.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        cv::setNumThreads(CPU_COUNT(&cores));
    probe::Args args(argv + 1, argv + argc);
    // "ocrprobe IMAGE ..." reads the page's text.
    if (!args.empty() && args[0].rfind("--", 0) != 0)
        args.insert(args.begin(), "--text");
    return probe::Dispatch("ocrprobe", args);
}
