#pragma once

namespace platform {

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// whose default ends the process with whatever it was writing half done.
// Called once at start-up, it makes such a write fail with EFBIG instead, as
// a full disk does, so the writer can report it and keep what it has.
void IgnoreFileSizeSignal();

} // namespace platform
