/*
 * Lists capture nodes from sysfs and matches device path texts against USB ids.
 * EnumerateVideoNodes opens each videoN node to check its capabilities, then reads its name and
 * USB ids from sysfs files and builds the path text from them. The two match functions are pure
 * text tests that lower-case both sides and touch no device. They read the ids and the port at
 * fixed offsets, so the layout built here and those offsets must change together.
 */
#include "camera/capture/VideoNodes.h"

#include <algorithm>
#include <cwctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/videodev2.h>
#include <system_error>

#include "camera/capture/DeviceAccess.h"
#include "platform/TextCodec.h"

namespace camdev {
namespace {

namespace fs = std::filesystem;

// Length of what precedes the port in the path text: 4 for the leading \\?\, 4 for usb#, 8 for
// vid_3c4d, 9 for &pid_a514, 6 for &mi_00 and 3 for #7&. It holds only with four-digit ids and a
// two-digit interface number.
constexpr std::size_t kTailOffset = 34;

// A file that is missing or cannot be read gives an empty text, which the callers take as "not
// there".
std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::wstring Upper(const std::string& s)
{
    std::wstring out = platform::Utf8ToWide(s);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

std::wstring Lower(const wchar_t* s, std::size_t n)
{
    std::wstring out(s, n);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// The node captures video (a UVC camera also has a metadata node).
bool CapturesVideo(DeviceAccess& access, const std::string& node)
{
    const int fd = access.Open(node, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    const bool ok = access.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    access.Close(fd);
    if (!ok)
        return false;
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole device and device_caps this
    // node alone. Going by the former would let a camera's metadata node pass as a capture node.
    const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// Fills the USB ids, interface and port from the first ancestor of the
// node's device that carries idVendor and idProduct.
void ReadUsbAncestor(const fs::path& entry, VideoNode& node, int& interfaceNumber)
{
    std::error_code ec;
    // The link is resolved first because parent_path only cuts text; unresolved, the climb below
    // would follow the class directory instead of the device tree.
    fs::path dir = fs::canonical(entry / "device", ec);
    if (ec)
        return;
    const std::string ifNumber = ReadLine(dir / "bInterfaceNumber");
    if (!ifNumber.empty())
        interfaceNumber = static_cast<int>(std::strtol(ifNumber.c_str(), nullptr, 16));
    // For a USB camera the climb starts at the interface directory, such as 1-2.3:1.0. The ids sit
    // one level up in 1-2.3, whose name becomes the port. If no level has them, vid stays empty.
    for (int depth = 0; depth < 8 && dir.has_parent_path() && dir != dir.root_path(); ++depth) {
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
            node.vid = Upper(ReadLine(dir / "idVendor"));
            node.pid = Upper(ReadLine(dir / "idProduct"));
            node.port = dir.filename().string();
            return;
        }
        dir = dir.parent_path();
    }
}

// Skips the five letters of "video", a prefix the enumeration has checked. Sorting by number puts
// video10 after video2, which text order would not.
int NodeNumber(const std::string& sysName)
{
    return static_cast<int>(std::strtol(sysName.c_str() + 5, nullptr, 10));
}

} // namespace

std::vector<VideoNode> EnumerateVideoNodes(DeviceAccess& access)
{
    std::vector<VideoNode> nodes;
    std::error_code ec;
    const fs::path classDir = fs::path(access.SysfsRoot()) / "class" / "video4linux";
    // A missing directory or a failed step sets ec and ends the loop with the nodes found so far;
    // nothing is thrown.
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string sysName = it->path().filename().string();
        if (sysName.rfind("video", 0) != 0 || sysName.size() == 5)
            continue;
        VideoNode node;
        node.sysName = sysName;
        node.node = "/dev/" + sysName;
        if (!CapturesVideo(access, node.node))
            continue;
        node.name = platform::Utf8ToWide(ReadLine(it->path() / "name"));
        int interfaceNumber = 0;
        ReadUsbAncestor(it->path(), node, interfaceNumber);
        if (!node.vid.empty()) {
            wchar_t mi[8];
            // Kept to two digits so that the port stays at character 34: 0 gives 00, and 112 would
            // give 12.
            std::swprintf(mi, 8, L"%02d", interfaceNumber % 100);
            node.devicePath = L"\\\\?\\usb#vid_" + Lower(node.vid.c_str(), node.vid.size()) + L"&pid_" +
                              Lower(node.pid.c_str(), node.pid.size()) + L"&mi_" + mi + L"#7&" +
                              platform::Utf8ToWide(node.port) + L"#" + platform::Utf8ToWide(sysName);
        } else {
            node.devicePath = L"\\\\?\\platform#" + platform::Utf8ToWide(sysName);
        }
        nodes.push_back(std::move(node));
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const VideoNode& a, const VideoNode& b) { return NodeNumber(a.sysName) < NodeNumber(b.sysName); });
    return nodes;
}

bool DevicePathMatches(const wchar_t* vid, const wchar_t* pid, const wchar_t* path)
{
    if (!vid || !pid || !path)
        return false;
    const std::wstring p = Lower(path, std::wcslen(path));
    const std::wstring v = Lower(vid, std::wcslen(vid));
    const std::wstring d = Lower(pid, std::wcslen(pid));
    const auto vidAt = p.find(L"vid");
    const auto pidAt = p.find(L"pid");
    if (vidAt == std::wstring::npos || pidAt == std::wstring::npos)
        return false;
    // Bounded: a short path or a short id simply does not match.
    return p.size() >= vidAt + 8 && p.size() >= pidAt + 8 && v.size() == 4 && d.size() == 4 &&
           p.compare(vidAt + 4, 4, v) == 0 && p.compare(pidAt + 4, 4, d) == 0;
}

bool DevicePathMatchesTail(const wchar_t* vid, const wchar_t* pid, const wchar_t* tail, const wchar_t* path)
{
    if (!tail || !DevicePathMatches(vid, pid, path))
        return false;
    const std::size_t pathLength = std::wcslen(path);
    const std::wstring t = Lower(tail, std::wcslen(tail));
    // Keeps the read below inside the path: the tail 1-2.3 needs at least 39 characters.
    if (pathLength < kTailOffset + t.size())
        return false;
    return Lower(path + kTailOffset, t.size()) == t;
}

} // namespace camdev
