#include "platform/MemoryTuning.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

namespace platform {

namespace {

// A page's or a capture's working set, buffers and temporaries together.
constexpr std::size_t kAdvisedHeap = std::size_t(128) << 20;

} // namespace

void KeepImageBuffersInHeap()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    // The heap those buffers make is fresh memory, faulted in 4 KB at a time
    // where nothing says otherwise: on a virtual machine the traps of a first
    // page read cost more than reading it. Its first stretch in 2 MB pages.
    PreferHugePagesForNextBlock(kAdvisedHeap);
}

void PreferHugePages(void* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (data && end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace platform

namespace platform {

void PreferHugePagesForNextBlock(std::size_t size)
{
    void* block = std::malloc(size);
    PreferHugePages(block, size);
    std::free(block);
}

} // namespace platform
