#pragma once
// The steps both ways of replacing a file share (WriteFileAtomic for bytes in
// memory, CReplacingFile for libraries that write by path): a hidden temporary
// file beside the target, flushed to disk and renamed over it, so the target's
// name only ever shows a whole file; and the recordings' way, written beside
// an older file and kept beside it when they cannot take its name. Temporary
// files a killed process left behind are swept by the next save into that
// folder, a killed recording's given a visible name instead. A recording
// never replaces a file it did not find at its start (another recording's).
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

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

// What a name held when a recording into it started, so that its end
// replaces nothing it did not find there.
struct FoundFile {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool held = false;  // being written then by another recording (its lock)
};

// The file a long write (a recording) goes to.
struct RecordingFile {
    // Open for writing and locked. Keep it open until the file is finished
    // or kept: the lock tells RecoverRecordings a temporary file is still
    // being written, and another recording into the name that its file is.
    int fd = -1;
    std::string path;          // where it is written
    bool inPlace = false;      // path is the target's own
    bool overOlder = false;    // in place over an existing file, as no file could be made beside it
    // Written beside: what the name held at the start. In place: the file
    // written, which the name should still lead to at the end.
    FoundFile found;
};

// Opens the file a recording goes to: the target itself when no file had its
// name, so a write cut off by a crash keeps that name and what it wrote; else
// a fresh temporary file beside it (as Create) that CommitRecording puts in
// its place at the end, so a write that fails or is killed leaves the older
// file whole. Where the folder refuses a file beside an existing writable
// one (EACCES, EPERM), that file is opened in place, unchanged (overOlder,
// for the caller's log): the caller writes it through a RecordingWriter,
// which cuts it only once the first picture or sound is written; a failure
// after that leaves it cut. Such a file that another recording is writing is
// refused (EBUSY). A target that exists but is not a regular file is refused
// (EINVAL): it could neither be replaced nor removed. The file is locked
// either way. False with errno set on failure, nothing left open.
bool CreateInPlaceOrBeside(const Target& target, RecordingFile& file);

// True when the name still leads to what the recording found at its start:
// for one written beside, the same unchanged file that no other recording
// was or is writing, or still no file; for one written in place, its own
// file. Else another writer took the name meanwhile, and the recording must
// not replace what it holds.
bool NameAsFound(const Target& target, const RecordingFile& file);

// Flushes the written temporary file to disk, renames it over the target and
// flushes the folder. False (temporary removed, target untouched) on failure,
// with errno from the flush or the rename.
bool Commit(const std::string& tempPath, const Target& target);

// The n-th name (n from 1) a file is kept under beside an older file of the
// name: "NAME (n).EXT", cut to fit a file name.
std::string KeptName(const std::string& name, int n);
// The same beside target: its folder and KeptName(target.name, n).
std::string KeptPath(const Target& target, int n);

// Gives a written temporary file a visible name of its own beside the older
// file it was to replace: the first KeptName made free with O_EXCL, then
// renamed onto, so no other file is written over. The n of that name (keptPath
// receives it), or 0 when none could be made: the temporary then stays.
int KeepBeside(const std::string& tempPath, const Target& target, std::string& keptPath);

// The end of a recording written beside an older file: Commit, and where the
// rename fails, or the name no longer holds what the recording found there
// (NameAsFound false: nameTaken receives true), the file is kept
// (KeepBeside), never removed, and nothing is replaced. 0 when the target
// has it; n > 0 kept under KeptPath(target, n); -1 when neither worked (the
// temporary stays hidden, for RecoverRecordings).
int CommitRecording(const RecordingFile& file, const Target& target, std::string& keptPath,
                    bool* nameTaken = nullptr);

// The end of a recording written in place: 0 when its name still leads to
// its file; else (another file took the name meanwhile) its bytes, read
// through its descriptor, are copied to the first free KeptName beside the
// name: n > 0 kept under KeptPath(target, n); -1 when that failed.
int KeepIfDisplaced(const RecordingFile& file, const Target& target, std::string& keptPath);

// True for the name of one of our temporary files.
bool IsTempName(const std::string& name);

// A recording's temporary file (.mp4, .asf, .avi, .wmv) whose process is
// gone, given its visible name.
struct Recovered {
    std::string temporary;
    std::string kept;
};

// Gives every recording's temporary file in the folder that nobody holds
// (the writing process was killed) and that holds something a visible name
// beside the file it was to replace (KeepBeside), so the recording is found
// and no sweep removes it. What it named, for the caller's log.
std::vector<Recovered> RecoverRecordings(const std::string& folder);

// Removes our temporary files older than maxAgeSeconds from the folder,
// after RecoverRecordings (each recovery written to standard error). The save
// paths call it once per folder and run; tests call it directly.
void RemoveStale(const std::string& folder, long maxAgeSeconds = 3600);

} // namespace platform::tempsibling
