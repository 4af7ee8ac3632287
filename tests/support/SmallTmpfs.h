#pragma once
// A folder on a tmpfs of a few megabytes, for writes that fill the disk
// (ENOSPC). Mounting needs the right to (root outside a container that
// forbids it); ok() says whether it worked, so a test can skip.
#include <cstdio>
#include <string>
#include <sys/mount.h>

#include "support/TempDir.h"

namespace testsupport {

class SmallTmpfs {
public:
    explicit SmallTmpfs(long bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_ok = ::mount("tmpfs", m_dir.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallTmpfs()
    {
        if (m_ok)
            ::umount2(m_dir.str().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool ok() const { return m_ok; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    std::string str() const { return m_dir.str(); }

private:
    TempDir m_dir;
    bool m_ok = false;
};

// The folder a write under a fault goes to: a SmallTmpfs of tmpfsBytes
// when the disk is to be full, else a plain temporary folder. ok() is false
// when that tmpfs could not be mounted.
class FaultFolder {
public:
    FaultFolder(bool diskFull, long tmpfsBytes) : m_small(tmpfsBytes), m_diskFull(diskFull) {}

    bool ok() const { return !m_diskFull || m_small.ok(); }
    // !ok(), said as the case's skip.
    bool Unusable(const char* caseName) const
    {
        if (!ok())
            std::printf("skipped %s: no tmpfs can be mounted here\n", caseName);
        return !ok();
    }
    std::string str() const { return m_diskFull ? m_small.str() : m_plain.str(); }

private:
    TempDir m_plain;
    SmallTmpfs m_small;
    bool m_diskFull;
};

} // namespace testsupport
