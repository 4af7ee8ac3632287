/*
 * Gives the camera code its access to device files through one replaceable interface. System
 * passes each call to the operating system; CurrentDevices returns the object installed with
 * SetCurrentDevices, or the shared System when none is installed. A mutex guards the installed
 * pointer.
 */
#include "camera/capture/DeviceAccess.h"

#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <fcntl.h>

namespace camdev {
namespace {

class System final : public DeviceAccess {
public:
    int Open(const std::string& path, int flags) override { return ::open(path.c_str(), flags | O_CLOEXEC); }
    int Close(int fd) override { return ::close(fd); }
    // Repeats a call that a signal interrupted (EINTR), so callers see other errors only, with
    // errno intact.
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        int r;
        do
            r = ::ioctl(fd, request, arg);
        while (r < 0 && errno == EINTR);
        return r;
    }
    void* Mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int Munmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
    ssize_t Read(int fd, void* buffer, std::size_t length) override { return ::read(fd, buffer, length); }
    std::string SysfsRoot() const override { return "/sys"; }
};

std::mutex g_lock;
std::shared_ptr<DeviceAccess> g_current;

} // namespace

std::shared_ptr<DeviceAccess> SystemDevices()
{
    static const std::shared_ptr<DeviceAccess> system = std::make_shared<System>();
    return system;
}

std::shared_ptr<DeviceAccess> CurrentDevices()
{
    // The caller gets its own shared_ptr, so an access object replaced meanwhile lives on until
    // its last user drops it. Installing null brings System back.
    std::lock_guard<std::mutex> guard(g_lock);
    return g_current ? g_current : SystemDevices();
}

void SetCurrentDevices(std::shared_ptr<DeviceAccess> access)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_current = std::move(access);
}

} // namespace camdev
