#pragma once
// The steps both ways of replacing a file share (WriteFileAtomic for bytes in
// memory, CReplacingFile for libraries that write by path): a hidden temporary
// file beside the target, flushed to disk and renamed over it, so the target's
// name only ever shows a whole file. Temporary files a killed process left
// behind are swept by the next save into that folder.
#include <string>
#include <sys/types.h>

namespace platform::tempsibling {

// The file a replacement lands on: a symbolic link's destination (the link
// stays a link, also when its destination does not exist yet), with what the
// old file was.
struct Target {
    std::string path;    // the file renamed over
    std::string folder;  // with a trailing '/', or empty for the current folder
    std::string name;
    bool exists = false;
    bool regular = false;  // false for a device or pipe: those are written in place
    mode_t mode = 0666;    // the old file's permissions, kept by the replacement
};

// False when the path names no file (empty, or ends in '/'), or its links
// go round in a loop.
bool Resolve(const std::string& path, Target& target);

// Creates a fresh hidden file beside the target whose name ends in the
// target's own name (so the extension stays) with the old file's permissions,
// and removes stale temporary files of ours in that folder first. Returns
// the open descriptor (-1 with errno set on failure) and the file's path.
int Create(const Target& target, std::string& tempPath);

// Opens the file a long write (a recording) goes to: the target itself when
// no file had its name, so a write cut off by a crash keeps that name and what
// it wrote; else a fresh temporary file beside it (as Create) that Commit puts
// in its place at the end, so a write that fails or is killed leaves the older
// file whole. writePath receives the file's path (the target's own when
// written in place). A target that exists but is not a regular file is
// refused (EINVAL): it could neither be replaced nor removed. -1 with errno
// set on failure, else the open descriptor.
int CreateInPlaceOrBeside(const Target& target, std::string& writePath);

// Flushes the written temporary file to disk, renames it over the target and
// flushes the folder. False (temporary removed, target untouched) on failure.
bool Commit(const std::string& tempPath, const Target& target);

// True for the name of one of our temporary files.
bool IsTempName(const std::string& name);

// Removes our temporary files older than maxAgeSeconds from the folder. The
// save paths call it once per folder and run; tests call it directly.
void RemoveStale(const std::string& folder, long maxAgeSeconds = 3600);

} // namespace platform::tempsibling
