#pragma once
// Everything the camera layer does to the system's devices (V4L2 video nodes,
// evdev input nodes, sysfs) goes through one DeviceAccess, so tests, probes
// and benchmarks can put a fake device in the system's place. The calls mean
// what the system calls of the same name mean: -1 (or MAP_FAILED) with errno
// set on failure.
#include <cstddef>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/types.h>

namespace camdev {

class DeviceAccess {
public:
    virtual ~DeviceAccess() = default;

    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Mmap(std::size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* address, std::size_t length) = 0;
    // fds may mix the access's own descriptors with the caller's (a stop eventfd).
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
    virtual ssize_t Read(int fd, void* buffer, std::size_t length) = 0;

    // Where sysfs is mounted ("/sys" on the system, a folder of its own for a
    // fake); device nodes are "/dev/" plus the sysfs entry's name.
    virtual std::string SysfsRoot() const = 0;
};

// The system's own devices.
std::shared_ptr<DeviceAccess> SystemDevices();

// The access every camera object made from now on uses: the system's unless
// one was installed. Sources keep the access they were made with.
std::shared_ptr<DeviceAccess> CurrentDevices();
// Installs an access (nullptr restores the system's).
void SetCurrentDevices(std::shared_ptr<DeviceAccess> access);

} // namespace camdev
