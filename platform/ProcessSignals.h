#pragma once

namespace platform {

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// whose default ends the process with whatever it was writing half done.
// Called once at start-up, it catches the signal with a handler that does
// nothing, so such a write fails with EFBIG instead, as a full disk does, and
// the writer can report it and keep what it has. Caught, not ignored: an
// ignored signal stays ignored in the programs the process starts (the
// desktop's opener, the sound settings), a caught one starts at its default.
void CatchFileSizeSignal();

} // namespace platform
