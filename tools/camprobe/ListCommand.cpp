// camprobe list: every capture node with its ids, type code, path, formats,
// sizes and controls.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Camprobe.h"
#include "camera/capture/DeviceAccess.h"
#include "camera/capture/USBCamra.h"
#include "camera/capture/VideoNodes.h"
#include "camera/discovery/CameraModels.h"
#include "platform/TextCodec.h"

namespace camprobe {
namespace {

bool InTable(std::span<const camdev::CameraIds> table, const std::wstring& vid, const std::wstring& pid)
{
    return std::any_of(table.begin(), table.end(),
                       [&](const camdev::CameraIds& ids) { return vid == ids.vid && pid == ids.pid; });
}

// The type code discovery would give, or a word for a camera no slot lists.
std::string TypeText(CUSBCamra& camera, const std::wstring& vid, const std::wstring& pid)
{
    // The document table is asked first, so ids found there get the document role even if another
    // table holds them too. Portrait and additional cameras share one role.
    camdev::CameraRole role;
    if (InTable(camdev::DocumentCameraTable(), vid, pid))
        role = camdev::CameraRole::Document;
    else if (InTable(camdev::PortraitCameraTable(), vid, pid) || InTable(camdev::AdditionalCameraTable(), vid, pid))
        role = camdev::CameraRole::PortraitOrAdditional;
    else
        return "unlisted";
    long min = -1024, max = -1024, step = -1024, def = -1024, flags = -1024;
    // The type is worked out from the sharpness default and maximum, so without that range there
    // is nothing to decide from.
    if (FAILED(camera.GetVideoProcAmpRange(VideoProcAmp_Sharpness, &min, &max, &step, &def, &flags)))
        return "-1 (no sharpness control)";
    // The gain question is handed over as a function, to be asked if the decision needs it. Only
    // whether the camera has a gain range counts; the five values are thrown away.
    const int type = camdev::CameraTypeFromSharpness(role, def, max, [&] {
        long a, b, c, d, e;
        return SUCCEEDED(camera.GetVideoProcAmpRange(VideoProcAmp_Gain, &a, &b, &c, &d, &e));
    });
    return std::to_string(type);
}

void PrintSizes(CUSBCamra& camera, const std::wstring& vid, const std::wstring& pid)
{
    // The list stays empty if the formats cannot be read, and nothing is printed then.
    std::vector<int> formats;
    camera.GetDeviceFormatList(vid.c_str(), pid.c_str(), 0, formats);
    for (int format : formats) {
        // The mode is set before the count and the sizes are asked for, so that they are those of
        // this format. The camera is left in the last mode listed.
        camera.SetMJPGMode(format);
        std::printf("  %s:", format == FORMAT_MJPG ? "MJPG" : "YUY2");
        const int count = camera.GetDeviceResolutionCount(vid.c_str(), pid.c_str(), 0);
        for (int i = 0; i < count; ++i) {
            int w = 0, h = 0;
            // Here 0 means success; a size that cannot be read is left out of the line.
            if (camera.GetDeviceResolutionAt(vid.c_str(), pid.c_str(), 0, i, &w, &h) == 0)
                std::printf(" %dx%d", w, h);
        }
        std::printf("\n");
    }
}

void PrintControls(CUSBCamra& camera)
{
    // The position in each table is the property number passed to the camera: 4 is sharpness and 9
    // is gain, as in VideoProcAmp. The order must not change, and the loop bounds 10 and 7 below
    // must match the table lengths.
    static const char* const procAmp[] = {"brightness", "contrast", "hue", "saturation", "sharpness",
                                          "gamma", "colour enable", "white balance", "backlight", "gain"};
    static const char* const control[] = {"pan", "tilt", "roll", "zoom", "exposure", "iris", "focus"};
    auto show = [](const char* name, HRESULT range, long min, long max, long step, long def, HRESULT got,
                   long value, long flags) {
        // A property without a range is one the camera lacks, so it gets no line.
        if (FAILED(range))
            return;
        // A sharpness range of 0 to 6, step 1, default 4, with 5 read back under automatic
        // control, prints "sharpness", padding, then "0..6 step 1 default 4 now 5 (auto)".
        std::printf("  %-14s %ld..%ld step %ld default %ld", name, min, max, step, def);
        if (SUCCEEDED(got))
            std::printf(" now %ld%s", value, flags == PropertyFlags_Auto ? " (auto)" : "");
        std::printf("\n");
    };
    for (long p = 0; p < 10; ++p) {
        long min, max, step, def, flags, value, now;
        const HRESULT range = camera.GetVideoProcAmpRange(p, &min, &max, &step, &def, &flags);
        const HRESULT got = camera.GetVideoProcAmp(p, &value, &now);
        // The flags passed on are those read with the current value, not those of the range, which
        // tell what the control is capable of.
        show(procAmp[p], range, min, max, step, def, got, value, now);
    }
    for (long p = 0; p < 7; ++p) {
        long min, max, step, def, flags, value, now;
        const HRESULT range = camera.GetCameraControlRange(p, &min, &max, &step, &def, &flags);
        const HRESULT got = camera.GetCameraControl(p, &value, &now);
        show(control[p], range, min, max, step, def, got, value, now);
    }
}

int List(const Args& args)
{
    if (!args.empty())
        throw std::invalid_argument("no arguments expected");
    // The same device access is handed to each CUSBCamra below, so the cameras are questioned
    // through the access that listed them.
    const auto devices = camdev::CurrentDevices();
    const std::vector<camdev::VideoNode> nodes = camdev::EnumerateVideoNodes(*devices);
    if (nodes.empty()) {
        std::printf("no camera\n");
        return 1;
    }
    for (const camdev::VideoNode& node : nodes) {
        std::printf("%s  %s  \"%s\"\n", node.node.c_str(),
                    node.vid.empty() ? "(not USB)" : IdsText(node.vid, node.pid).c_str(),
                    platform::WideToUtf8(node.name).c_str());
        std::printf("  path %s\n", platform::WideToUtf8(node.devicePath).c_str());
        // The questions below find the camera by its USB ids, so a node without them gets only its
        // name and path.
        if (node.vid.empty())
            continue;
        CUSBCamra camera(devices);
        // The control calls take no ids of their own, so the camera must be told them before
        // TypeText and PrintControls.
        camera.SetDeviceIds(node.vid, node.pid);
        std::printf("  type %s\n", TypeText(camera, node.vid, node.pid).c_str());
        PrintSizes(camera, node.vid, node.pid);
        PrintControls(camera);
    }
    return 0;
}

const Register reg("list", "[--fake]", List);

} // namespace
} // namespace camprobe
