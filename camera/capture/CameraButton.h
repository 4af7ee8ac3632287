#pragma once
// The camera's own button: USB cameras report it on an evdev input node that
// belongs to the same USB device as the video node, as a KEY_CAMERA press.
#include <string>

namespace camdev {

class DeviceAccess;

// "/dev/input/eventN" of the first input node under the USB device that the
// video node (its sysfs name, "video0") belongs to; empty when it has none.
std::string FindButtonNode(DeviceAccess& access, const std::string& videoSysName);

// Reads what the (non-blocking) input node has queued and answers how many
// KEY_CAMERA presses it held: 0 when none, -1 when the node has gone
// (the caller stops watching it).
int ReadButtonPresses(DeviceAccess& access, int fd);

} // namespace camdev
