/*
 * Hands a writer a path to fill, then renames that file over the target or removes it. Create
 * comes first and sets m_pending; Commit and Discard clear it, so the first of them settles the
 * matter and the destructor's Discard then does nothing.
 */
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <unistd.h>

CReplacingFile::CReplacingFile(std::string target) : m_target(std::move(target)) {}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Create()
{
    if (m_pending)
        return false;
    platform::tempsibling::Target target;
    if (!platform::tempsibling::Resolve(m_target, target)) {
        if (errno != ELOOP)
            errno = EINVAL;  // no file name: not what a failed lookup left
        return false;
    }
    if (target.exists && !target.regular) {
        m_inPlace = true;
        m_writePath = target.path;
        m_pending = true;
        return true;
    }
    std::string temp;
    const int fd = platform::tempsibling::Create(target, temp);
    if (fd < 0)
        return false;
    ::close(fd);
    m_writePath = std::move(temp);
    m_resolved = std::move(target);
    m_inPlace = false;
    m_pending = true;
    return true;
}

bool CReplacingFile::Commit()
{
    if (!m_pending)
        return false;
    // Cleared even if the rename fails, as tempsibling::Commit then unlinks the temporary file
    // itself.
    m_pending = false;
    if (m_inPlace)
        return true;
    return platform::tempsibling::Commit(m_writePath, m_resolved);
}

void CReplacingFile::Discard()
{
    if (!m_pending)
        return;
    m_pending = false;
    // In place, m_writePath is the target itself.
    if (!m_inPlace)
        ::unlink(m_writePath.c_str());
}
