// Discovery through the real V4L2 source against the fake device: sysfs
// enumeration with metadata nodes, type detection by the Sharpness control,
// and the resolution list from the sizes the driver reports.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include "camera/capture/FakeDevice.h"
#include "camera/discovery/VideoDevice.h"

namespace {

// Installs the fake for the test's lifetime.
struct FakeCameras {
    explicit FakeCameras(std::vector<camdev::FakeCamera> cameras)
        : devices(std::make_shared<camdev::FakeDevice>(std::move(cameras)))
    {
        // Has to happen before a CVideoDevice looks for cameras, so each test builds this object
        // first.
        camdev::SetCurrentDevices(devices);
    }
    // Runs even when an ASSERT leaves the test early, so the fake never stays installed for the
    // next test.
    ~FakeCameras() { camdev::SetCurrentDevices(nullptr); }
    std::shared_ptr<camdev::FakeDevice> devices;
};

camdev::FakeCamera Camera(const char* vid, const char* pid, int sharpnessDefault, int sharpnessMax)
{
    camdev::FakeCamera camera;
    camera.vid = vid;
    camera.pid = pid;
    // Changes only the Sharpness control among the default ones, since its default and maximum
    // decide the camera type: 4 of 6 gives type 4, 3 of 6 gives type 2.
    for (camdev::FakeControl& control : camera.controls)
        if (control.id == V4L2_CID_SHARPNESS) {
            control.maximum = sharpnessMax;
            control.defaultValue = sharpnessDefault;
        }
    return camera;
}

CVideoDevice::Options NoModule()
{
    CVideoDevice::Options options;
    // The stub leaves the buffer untouched and returns a fixed result, so the test does not depend
    // on the machine's hardware.
    options.scanModule = [](wchar_t*, int) { return 3; };
    return options;
}

} // namespace

TEST(DiscoveryOnFakeDevice, FindsTypesAndListsTheDocumentCamerasSizes)
{
    camdev::FakeCamera document = Camera("3c4d", "a514", 4, 6);  // type 4
    document.mjpgSizes = {{1920, 1080}, {4160, 3120}, {1920, 1080}};
    camdev::FakeCamera portrait = Camera("1e4e", "012d", 3, 6);  // type 2
    // The portrait camera comes first, so the document camera has to be found by its type and not
    // by its position.
    FakeCameras fake({portrait, document});

    CVideoDevice device(NoModule());
    int type = 0;
    wchar_t vid[CVideoDevice::IdBufferLength], pid[CVideoDevice::IdBufferLength];
    wchar_t name[CVideoDevice::NameBufferLength];
    device.FindDOCDevice(type, vid, pid, name);
    EXPECT_EQ(type, 4);
    EXPECT_STREQ(vid, L"3C4D");
    EXPECT_STREQ(pid, L"A514");
    device.FindPORDevice(type, vid, pid);
    EXPECT_EQ(type, 2);
    EXPECT_STREQ(pid, L"012D");
    device.FindADVDevice(type, vid, pid);
    // With no camera of this kind, the 2 left from the previous search is replaced by -1.
    EXPECT_EQ(type, -1);

    ASSERT_TRUE(device.CameraSupportsMjpg(L"3C4D", L"A514"));
    device.GetDOCResolutionList(4, L"3C4D", L"A514", true);
    ASSERT_TRUE(device.DocumentList);
    std::vector<std::tuple<int, int, int>> listed;
    for (const ResolutionItem& item : *device.DocumentList)
        listed.emplace_back(item.Width, item.Height, item.CameraOnly);
    // The repeated 1920x1080 is listed once. 3742x2806 is not a size the camera reports; discovery
    // adds it, in nearly the same 4:3 shape as 4160x3120. The order counts too, largest first.
    const std::vector<std::tuple<int, int, int>> expected = {
        {4160, 3120, 0}, {3742, 2806, 0}, {1920, 1080, 1}};
    EXPECT_EQ(listed, expected);
}
