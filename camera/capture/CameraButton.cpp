#include "camera/capture/CameraButton.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <linux/input.h>
#include <system_error>
#include <vector>

#include "camera/capture/DeviceAccess.h"

namespace camdev {
namespace {

namespace fs = std::filesystem;

// Sorted names of the entries of a folder that start with prefix.
std::vector<std::string> Entries(const fs::path& dir, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string FindButtonNode(DeviceAccess& access, const std::string& videoSysName)
{
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path(access.SysfsRoot()) / "class" / "video4linux" / videoSysName / "device", ec);
    if (ec)
        return {};
    // Up to the USB device itself (the folder with the ids), then through its
    // interfaces ("1-2:1.0", ...) to their input devices.
    for (int depth = 0; depth < 8 && !fs::exists(dir / "idVendor", ec); ++depth) {
        if (!dir.has_parent_path() || dir == dir.root_path())
            return {};
        dir = dir.parent_path();
    }
    if (!fs::exists(dir / "idVendor", ec))
        return {};
    const std::string usbName = dir.filename().string();
    for (const std::string& interface : Entries(dir, usbName + ":"))
        for (const std::string& input : Entries(dir / interface / "input", "input"))
            for (const std::string& event : Entries(dir / interface / "input" / input, "event"))
                return "/dev/input/" + event;
    return {};
}

int ReadButtonPresses(DeviceAccess& access, int fd)
{
    int presses = 0;
    input_event events[16];
    // Bounded: a node that never runs dry is read again on the next wake-up.
    for (int round = 0; round < 8; ++round) {
        const ssize_t n = access.Read(fd, events, sizeof(events));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return presses;
            return -1;
        }
        if (n == 0)
            return -1;
        const std::size_t count = static_cast<std::size_t>(n) / sizeof(input_event);
        for (std::size_t i = 0; i < count; ++i)
            if (events[i].type == EV_KEY && events[i].code == KEY_CAMERA && events[i].value == 1)
                ++presses;
        if (static_cast<std::size_t>(n) < sizeof(events))
            return presses;
    }
    return presses;
}

} // namespace camdev
