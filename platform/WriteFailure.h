#pragma once
// Why a file could not be written, carried beside the false or status code a
// writer returns: the kind of cause the user is told in the window's
// language, and the system's own words for any other. Writers fill it from
// errno where the failing call left it, and from a format's own limits.
#include <string>

namespace platform {

enum class WriteCause {
    Unknown,            // the writer knows no cause (a library's own refusal)
    DiskFull,           // ENOSPC, EDQUOT
    FileTooLarge,       // EFBIG: more than the file system or the process may write
    FolderNotWritable,  // EACCES, EPERM, EROFS: no file may be made or replaced there
    TooTallForFormat,   // more rows than the format holds (format, limit)
    TooWideForFormat,   // more columns than the format holds (format, limit)
    SystemError,        // any other errno
};

struct WriteFailure {
    WriteCause cause = WriteCause::Unknown;
    int error = 0;       // the errno it came from; 0 for none
    std::string format;  // a format's limit: its name ("JPEG")
    long limit = 0;      // a format's limit: most rows or columns
};

// The cause an errno names; Unknown for 0.
WriteFailure FailureFromErrno(int error);
// More rows (tall) or columns than format holds, at most limit.
WriteFailure TooLargeForFormat(bool tall, const char* format, long limit);

// Records a cause in *why when why is given and holds none yet: the first
// (innermost) cause found is the one told. A failure of Unknown cause changes
// nothing.
void NoteFailure(WriteFailure* why, const WriteFailure& failure);
inline void NoteErrno(WriteFailure* why, int error)
{
    NoteFailure(why, FailureFromErrno(error));
}

// In English, for probes and logs: "disk full (No space left on device)",
// "too tall for JPEG: at most 65500 rows", or strerror's text. Empty for Unknown.
std::string DescribeFailure(const WriteFailure& failure);

} // namespace platform
