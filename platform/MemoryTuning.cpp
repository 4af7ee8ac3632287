#include "platform/MemoryTuning.h"

#include <malloc.h>

namespace platform {

void KeepImageBuffersInHeap()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
}

} // namespace platform
