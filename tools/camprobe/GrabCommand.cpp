// camprobe grab [--still] VID PID OUT.jpg: one frame of the camera (or a still
// at its largest size) as a JPEG file.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Camprobe.h"
#include "camera/capture/USBCamra.h"
#include "camera/frames/FrameBuffer.h"
#include "camera/frames/FrameDecoding.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/TextCodec.h"

namespace camprobe {
namespace {

// Bounds the wait for a camera that starts but delivers nothing.
constexpr auto kFrameWait = std::chrono::seconds(5);

// The first frame the running camera hands over, as BGR; empty after the wait.
cv::Mat FirstFrame(CUSBCamra& camera)
{
    // The sink lives on this stack frame while the camera holds a pointer to it, so the camera is
    // stopped and the pointer cleared before returning.
    CFrameBuffer sink;
    camera.SetFrameSink(&sink);
    cv::Mat frame;
    if (camera.Run()) {
        const auto until = std::chrono::steady_clock::now() + kFrameWait;
        while (!sink.IsFilled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (sink.IsFilled()) {
            // A frame of any other subtype leaves the image empty, which Grab reports as no frame.
            if (sink.subtype == MEDIASUBTYPE_MJPG)
                frame = DecodeJpegToMat(sink.data, static_cast<std::size_t>(sink.length));
            else if (sink.subtype == MEDIASUBTYPE_YUY2)
                DecodeYuy2ToMat(sink.data, sink.width, sink.height, static_cast<std::size_t>(sink.length), frame);
            // Comes after the decoding, which reads straight from sink.data.
            sink.MarkTaken();
        }
        camera.Stop();
    }
    camera.SetFrameSink(nullptr);
    return frame;
}

int Grab(const Args& words)
{
    Args args = words;
    // Taken out before the count, since a flag left in would pass for one of the three words.
    const bool still = TakeFlag(args, "--still");
    if (args.size() != 3)
        throw std::invalid_argument("VID PID OUT.jpg expected");
    const std::wstring vid = platform::Utf8ToWide(args[0]), pid = platform::Utf8ToWide(args[1]);
    CUSBCamra camera;
    std::vector<int> formats;
    // MJPG is chosen where the camera offers it, and before SetupVideo, so that the set-up runs
    // with that mode. Otherwise the camera's own default mode stands.
    if (camera.GetDeviceFormatList(vid.c_str(), pid.c_str(), 0, formats) &&
        std::find(formats.begin(), formats.end(), FORMAT_MJPG) != formats.end())
        camera.SetMJPGMode(FORMAT_MJPG);
    const HRESULT hr = camera.SetupVideo(vid.c_str(), pid.c_str(), nullptr, nullptr, still, 0);
    // The test is against S_OK and not SUCCEEDED, because S_FALSE counts as success there but
    // means here that no camera was set up. It exits with 1, like a missing image; other codes
    // exit with 2.
    if (hr != S_OK) {
        std::fprintf(stderr, "camprobe grab: camera %s cannot be opened (0x%X)\n", args[0].c_str(),
                     static_cast<unsigned>(hr));
        return hr == S_FALSE ? 1 : 2;
    }
    // Both ways signal failure by an empty image, so one check covers them.
    const cv::Mat image = still ? camera.GrabStillImage() : FirstFrame(camera);
    if (image.empty()) {
        std::fprintf(stderr, "camprobe grab: no %s came from the camera\n", still ? "still" : "frame");
        return 1;
    }
    if (!SaveJpegWithDpi(image, platform::Utf8ToWide(args[2]), 96, 96, 90)) {
        std::fprintf(stderr, "camprobe grab: cannot write %s\n", args[2].c_str());
        return 2;
    }
    std::printf("%dx%d %s\n", image.cols, image.rows, args[2].c_str());
    return 0;
}

const Register reg("grab", "[--fake] [--still] VID PID OUT.jpg", Grab);

} // namespace
} // namespace camprobe
