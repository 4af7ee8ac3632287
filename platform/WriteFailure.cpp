/*
 * Sorts errno values and format limits into the causes a WriteFailure can hold, merges them into a
 * caller's record and words them for logs. The errno is kept beside the cause, as the wording
 * takes the system's own text from it.
 */
#include "platform/WriteFailure.h"

#include <cerrno>
#include <cstring>

namespace platform {

WriteFailure FailureFromErrno(int error)
{
    WriteFailure failure;
    failure.error = error;
    switch (error) {
    // The cause stays Unknown, which NoteFailure ignores, so noting an errno of 0 leaves the
    // record open for a later cause.
    case 0:
        break;
    case ENOSPC:
    case EDQUOT:
        failure.cause = WriteCause::DiskFull;
        break;
    case EFBIG:
        failure.cause = WriteCause::FileTooLarge;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        failure.cause = WriteCause::FolderNotWritable;
        break;
    default:
        failure.cause = WriteCause::SystemError;
        break;
    }
    return failure;
}

WriteFailure TooLargeForFormat(bool tall, const char* format, long limit)
{
    WriteFailure failure;
    failure.cause = tall ? WriteCause::TooTallForFormat : WriteCause::TooWideForFormat;
    failure.format = format;
    failure.limit = limit;
    return failure;
}

void NoteFailure(WriteFailure* why, const WriteFailure& failure)
{
    // After ENOSPC was noted, an EIO from a later cleanup step changes nothing: the record still
    // says DiskFull.
    if (why && why->cause == WriteCause::Unknown && failure.cause != WriteCause::Unknown)
        *why = failure;
}

std::string DescribeFailure(const WriteFailure& failure)
{
    // Copied into a string at once, since a later strerror call may overwrite the text it
    // returned.
    const std::string system = failure.error != 0 ? std::strerror(failure.error) : std::string();
    switch (failure.cause) {
    case WriteCause::Unknown:
        return {};
    case WriteCause::DiskFull:
        return "disk full (" + system + ")";
    case WriteCause::FileTooLarge:
        return "file too large (" + system + ")";
    case WriteCause::FolderNotWritable:
        return "folder not writable (" + system + ")";
    case WriteCause::TooTallForFormat:
        return "too tall for " + failure.format + ": at most " + std::to_string(failure.limit) + " rows";
    case WriteCause::TooWideForFormat:
        return "too wide for " + failure.format + ": at most " + std::to_string(failure.limit) + " columns";
    case WriteCause::SystemError:
        return system;
    }
    return {};
}

} // namespace platform
