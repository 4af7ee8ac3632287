#pragma once
// The system's video capture nodes as the camera layer sees them: each
// /sys/class/video4linux entry whose node can capture video (metadata nodes
// are skipped), with the USB ids of the device it belongs to and a device
// path text in the Windows form, on which DevicePathMatches and
// DevicePathMatchesTail hold:
//
//   \\?\usb#vid_3c4d&pid_a514&mi_00#7&1-2.3#video0
//                                     ^ character 34: the USB port path
//
// so a path tail names a camera by the port it is plugged into.
#include <string>
#include <vector>

namespace camdev {

class DeviceAccess;

struct VideoNode {
    std::string node;         // "/dev/video0"
    std::string sysName;      // "video0"
    std::wstring vid, pid;    // four upper-case hex digits; empty when not on USB
    std::wstring name;        // the driver's name for the camera (sysfs "name")
    std::string port;         // USB port path ("1-2.3"); empty when not on USB
    std::wstring devicePath;  // the Windows-form path text above
};

// Every capture node in the order of their numbers (video0, video1, ...,
// video10). Nodes whose capabilities cannot be read are left out. Never throws.
std::vector<VideoNode> EnumerateVideoNodes(DeviceAccess& access);

// The vendor and product id in the path equal vid and pid (case ignored):
// the four characters four after the first "vid" and the first "pid". False
// for null texts or a path too short to hold them.
bool DevicePathMatches(const wchar_t* vid, const wchar_t* pid, const wchar_t* path);
// DevicePathMatches, and the path from character 34 on begins with tail
// (case ignored). False when the path is shorter than 34 characters plus the tail.
bool DevicePathMatchesTail(const wchar_t* vid, const wchar_t* pid, const wchar_t* tail, const wchar_t* path);

} // namespace camdev
