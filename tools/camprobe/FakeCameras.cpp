/*
 * Describes two simulated cameras, a document camera and a portrait camera, and wraps them in one
 * shared FakeDevice. WithSharpness adjusts each description on its way in. The id formatter beside
 * them serves the printed listing.
 */
#include <linux/videodev2.h>

#include "Camprobe.h"
#include "camera/capture/FakeDevice.h"
#include "platform/TextCodec.h"

namespace camprobe {
namespace {

// The camera is taken by value, so the caller's description stays as it was. One without a
// sharpness control comes back unchanged.
camdev::FakeCamera WithSharpness(camdev::FakeCamera camera, int defaultValue, int maximum)
{
    for (camdev::FakeControl& control : camera.controls)
        if (control.id == V4L2_CID_SHARPNESS) {
            control.defaultValue = defaultValue;
            control.maximum = maximum;
        }
    return camera;
}

} // namespace

std::shared_ptr<camdev::FakeDevice> MakeFakeCameras()
{
    camdev::FakeCamera document;
    document.vid = "3c4d";
    document.pid = "a514";
    document.name = "Document Camera";
    document.yuyvSizes = {{640, 480}, {1280, 720}};
    document.mjpgSizes = {{1920, 1080}, {4160, 3120}};
    camdev::FakeCamera portrait;
    portrait.vid = "1e4e";
    portrait.pid = "012d";
    portrait.name = "Portrait Camera";
    portrait.yuyvSizes = {{1280, 720}};
    portrait.mjpgSizes = {{1280, 720}};
    portrait.button = false;
    // Sharpness default and maximum feed the list command's type code, so changing 4, 3 or 6 can
    // change the type shown.
    return std::make_shared<camdev::FakeDevice>(
        std::vector<camdev::FakeCamera>{WithSharpness(document, 4, 6), WithSharpness(portrait, 3, 6)});
}

std::string IdsText(const std::wstring& vid, const std::wstring& pid)
{
    return platform::WideToUtf8(vid) + ":" + platform::WideToUtf8(pid);
}

} // namespace camprobe
