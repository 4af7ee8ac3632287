#include "platform/MemoryTuning.h"

namespace {

// Measure with the allocator set up as the program sets it at start-up.
const bool g_tuned = (platform::KeepImageBuffersInHeap(), true);

} // namespace
