#pragma once
#include <string>
#include <string_view>

namespace platform {

enum class AtomicWriteResult {
    Ok,
    NotOpened,   // no temporary file could be made, or it could not replace the target
    NotWritten,  // the bytes could not all be written and flushed
};

// Makes the file at path hold exactly bytes: written to a temporary file in
// the same folder, flushed and renamed over the target (keeping its
// permissions; a symbolic link is followed). On failure the old file is left
// as it was, no temporary file remains, and errno says why (EINVAL when the
// path names no file). A device or pipe is written in place.
AtomicWriteResult WriteFileAtomic(const std::string& path, std::string_view bytes);

inline bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomic(path, bytes) == AtomicWriteResult::Ok;
}

} // namespace platform
