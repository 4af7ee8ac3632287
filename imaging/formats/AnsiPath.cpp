/*
 * Converts a path to the system code page and accepts up to exactly maxBytes bytes, not counting a
 * terminator.
 */
#include "imaging/formats/AnsiPath.h"

#include "foundation/CodePage.h"
#include "foundation/StatusCodes.h"

int ToAnsiPath(const std::wstring& path, std::size_t maxBytes, std::string& out)
{
    int rc = WideToMultiByteString(path, out, CP_ACP);
    if (rc != status::kOk) {
        out.clear();
        return rc;
    }
    if (out.size() > maxBytes) {
        out.clear();
        return status::kBufferTooSmall;
    }
    return status::kOk;
}
