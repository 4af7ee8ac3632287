#pragma once
// A folder in which no file may be made, while a file in it stays writable:
// the folder is made read-only and, as the suite runs as root, this thread
// gives up the right to pass over file permissions (CAP_DAC_OVERRIDE) for the
// object's life. Threads it starts meanwhile (a recording's) inherit that.
// ok() says whether the refusal holds, so a test can skip where it cannot.
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class FolderRefusal {
public:
    explicit FolderRefusal(std::string folder) : m_folder(std::move(folder))
    {
        struct stat st {};
        if (::stat(m_folder.c_str(), &st) != 0)
            return;
        m_mode = st.st_mode & 07777;
        if (::chmod(m_folder.c_str(), 0555) != 0)
            return;
        m_chmodded = true;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;  // this thread
        if (::syscall(SYS_capget, &m_header, m_saved) == 0) {
            __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
        }
        // The refusal holds when a file cannot be made.
        const std::string probe = m_folder + "/.refusal-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        m_ok = fd < 0 && errno == EACCES;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~FolderRefusal()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
        if (m_chmodded)
            ::chmod(m_folder.c_str(), m_mode);
    }
    FolderRefusal(const FolderRefusal&) = delete;
    FolderRefusal& operator=(const FolderRefusal&) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_folder;
    mode_t m_mode = 0700;
    bool m_chmodded = false;
    bool m_lowered = false;
    bool m_ok = false;
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
};

} // namespace testsupport
