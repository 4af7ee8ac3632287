#pragma once

namespace platform {

// A capture works through many short-lived buffers of 10 to 40 MB. By default
// glibc maps each from the kernel and unmaps it when freed, so every capture
// pays the page faults again (about half of its time on a 12 MP frame). Called
// once at start-up, this keeps such buffers in the heap for reuse; up to
// 512 MB of freed memory stays with the process.
void KeepImageBuffersInHeap();

} // namespace platform
