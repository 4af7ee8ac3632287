#pragma once
#include <cstddef>

namespace platform {

// A capture works through many short-lived buffers of 10 to 40 MB. By default
// glibc maps each from the kernel and unmaps it when freed, so every capture
// pays the page faults again (about half of its time on a 12 MP frame). Called
// once at start-up, this keeps such buffers in the heap for reuse; up to
// 512 MB of freed memory stays with the process. The heap's first 128 MB
// are asked for in 2 MB pages (PreferHugePagesForNextBlock).
void KeepImageBuffersInHeap();

// A fresh buffer is faulted in 4 KB pages, one trap each; filling a 36 MB
// picture that way took longer than compressing it to JPEG where faults are
// dear (a virtual machine). This asks the kernel for 2 MB pages over the
// buffer's 2 MB-aligned middle. Call before the first write; where the kernel
// offers no transparent huge pages it changes nothing.
void PreferHugePages(void* data, std::size_t size);

// The same for a block a library is about to allocate for itself (libjpeg's
// coefficients of a progressive picture): the heap space a block of that size
// takes is advised without being touched. Where glibc keeps such blocks in
// the heap (KeepImageBuffersInHeap), the library's allocation then lands on
// it; elsewhere this costs one allocation and changes nothing.
void PreferHugePagesForNextBlock(std::size_t size);

} // namespace platform
