#pragma once
// A fake of the system's USB cameras for tests, probes and benchmarks: a
// DeviceAccess that serves one or more UVC-like cameras and a sysfs tree of
// its own in a temporary folder, laid out as the kernel lays it out:
//
//   devices/pci0000:00/0000:00:14.0/usb1/<port>/    idVendor idProduct product
//     <port>:1.<interface>/                          bInterfaceNumber
//       video4linux/video<2i>/, video<2i+1>/         name; device -> ../..
//       input/input<i>/event<i>/                     (with a button)
//   class/video4linux/video<n> -> devices/.../video4linux/video<n>
//
// Camera i (in the order given) has the capture node /dev/video<2i>, the
// metadata node /dev/video<2i+1> (its QUERYCAP device caps hold
// V4L2_CAP_META_CAPTURE only) and, with a button, /dev/input/event<i>.
//
// Frames are desk scenes (one page on a desk, rendered once per size when a
// stream starts), delivered at the camera's frame rate by one thread of the
// fake through mmap buffers, as a driver does. Each frame carries its
// sequence number since STREAMON: a YUY2 frame in its first and last four
// bytes, an MJPG frame in a comment segment right after the start marker
// (FrameSequence reads it back). Descriptors are real eventfds, so Poll is
// ::poll over fake and caller's descriptors alike.
//
// Stricter than a driver where that finds faults: S_CTRL outside the range
// or off the step (ERANGE, EINVAL), S_FMT while buffers exist and REQBUFS
// while buffers are mapped (EBUSY) are refused.
//
// Every member is safe from any thread; the fake must outlive the cameras
// using it (they hold it by shared_ptr).
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/videodev2.h>
#include <opencv2/core/mat.hpp>

#include "camera/capture/DeviceAccess.h"
#include "camera/capture/V4l2Node.h"

namespace camdev {

// One control of a fake camera.
struct FakeControl {
    unsigned id = 0;  // V4L2_CID_...
    int minimum = 0;
    int maximum = 255;
    int step = 1;
    int defaultValue = 0;
    unsigned type = V4L2_CTRL_TYPE_INTEGER;  // BOOLEAN or MENU for the automatic switches
    unsigned menuItems = 0;                  // MENU: bit i set when item i is offered
};

// What a UVC camera of this kind typically offers: brightness, contrast,
// saturation, hue, gamma, gain, sharpness, backlight compensation, white
// balance temperature with automatic white balance, exposure (3..2047 in
// 100 us units, default 250) with exposure auto (manual and aperture
// priority), and focus with focus auto.
std::vector<FakeControl> TypicalControls();

struct FakeCamera {
    std::string vid = "0ac8";  // as sysfs holds them (lower case)
    std::string pid = "3421";
    std::string name = "Fake Camera";
    std::string port;          // USB port path; "1-<i+1>" when empty
    int interfaceNumber = 0;
    std::vector<cv::Size> yuyvSizes = {{640, 480}};  // driver order
    std::vector<cv::Size> mjpgSizes = {{640, 480}};
    bool stepwiseSizes = false;  // one stepwise range from the smallest to the largest size instead
    std::vector<FakeControl> controls = TypicalControls();
    bool button = true;          // an input node for the camera's own button
    int framesPerSecond = 30;
};

// Faults to inject into a camera; counts are frames since the last STREAMON.
struct FakeFaults {
    long unplugAfter = -1;    // after this many frames the camera is unplugged (POLLERR, ENODEV)
    long badBufferAt = -1;    // this frame comes flagged V4L2_BUF_FLAG_ERROR
    long stallAfter = -1;     // after this many frames the camera falls silent
    bool stillNeverComes = false;  // a stream at the camera's largest size delivers nothing
    unsigned long failIoctl = 0;   // this request always fails ...
    int failErrno = EIO;           // ... with this error
};

class FakeDevice final : public DeviceAccess {
public:
    // Throws std::system_error when its temporary folder cannot be made.
    explicit FakeDevice(std::vector<FakeCamera> cameras);
    ~FakeDevice() override;  // ends the frame thread, closes every descriptor, removes the tree
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override;
    int Munmap(void* address, std::size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    ssize_t Read(int fd, void* buffer, std::size_t length) override;
    std::string SysfsRoot() const override;

    // The test's side. camera: the index in the list given.
    void SetFaults(int camera, const FakeFaults& faults);
    void PressButton(int camera);  // one KEY_CAMERA press and release
    void Unplug(int camera);       // gone from sysfs; its descriptors answer ENODEV and POLLERR
    // A control's value; INT_MIN when the camera has no such control.
    int ControlValue(int camera, unsigned id) const;
    PixelFormat CurrentFormat(int camera) const;
    bool Streaming(int camera) const;
    // Frames delivered (bad ones included) since the last STREAMON.
    long FramesDelivered(int camera) const;
    // Waits until that many frames were delivered; false when the limit passed first.
    bool WaitForFrames(int camera, long count, std::chrono::milliseconds limit) const;

    // The sequence number a fake frame carries; -1 for bytes that are no
    // whole fake frame (a YUY2 frame whose two copies differ has torn).
    static long FrameSequence(const unsigned char* bytes, std::size_t length);
    // The picture every frame of that size shows (8-bit BGR).
    static cv::Mat Scene(cv::Size size);

private:
    struct Camera;
    struct Handle;
    struct Frames;

    Camera* CameraOf(int fd, Handle** handle = nullptr);
    // Null, errno EBADF or ENODEV, for a descriptor that is not the fake's or whose camera went.
    Camera* LiveCamera(int fd, Handle*& handle);
    int VideoIoctl(Camera& camera, int fd, unsigned long request, void* arg);
    void Deliver(Camera& camera);
    void UnplugLocked(Camera& camera);
    void FrameLoop();

    std::string m_root;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::unique_ptr<Camera>> m_cameras;
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::unique_ptr<Frames> m_frames;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace camdev
