/*
 * Drives a camera source over a fake video device and checks both sides: what the source answers
 * and what format, control values and streaming state the device is left in. The usual order is
 * SetupVideo, then a sink, then Run and Stop; a size or format chosen before set-up is kept until
 * then. The device is shared with the source, so a test can inject faults, press the button or
 * unplug the camera while it streams, and can still look at it after the source is gone. Tests
 * whose source posts messages or serves events need a GUI application first.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <opencv2/core.hpp>

#include <QTimer>

#include "CaptureTestSupport.h"
#include "camera/CameraMessages.h"
#include "camera/capture/FakeDevice.h"
#include "camera/capture/USBCamra.h"
#include "camera/capture/VideoNodes.h"
#include "camera/frames/FrameBuffer.h"
#include "imaging/formats/JpegCodec.h"
#include "support/RecordingNotifier.h"

using camdev::FakeCamera;
using camdev::FakeControl;
using camdev::FakeDevice;
using camdev::FakeFaults;
using capturetest::kPatience;
using capturetest::WaitUntil;

namespace {

// Makes a camera from its two lists of sizes; an empty list means that it lacks that format. The
// remaining fields keep their defaults, and most tests below find the camera by the default ids
// 0AC8 and 3421. The high frame rate keeps the waits for frames short.
FakeCamera Camera(std::vector<cv::Size> yuyv, std::vector<cv::Size> mjpg = {})
{
    FakeCamera c;
    c.yuyvSizes = std::move(yuyv);
    c.mjpgSizes = std::move(mjpg);
    c.framesPerSecond = 100;
    return c;
}

// Shared ownership lets the test keep asking the device about its state while a source uses it and
// after that source is destroyed.
std::shared_ptr<FakeDevice> Devices(std::vector<FakeCamera> cameras)
{
    return std::make_shared<FakeDevice>(std::move(cameras));
}

// The picture a frame in the sink shows.
cv::Mat Picture(const CFrameBuffer& frame)
{
    return DecodeJpegToMat(frame.data, static_cast<std::size_t>(frame.length));
}

// The mean absolute difference over the three colour channels, in grey levels. Used to compare
// pictures that went through JPEG and so cannot match exactly.
double MeanDifference(const cv::Mat& a, const cv::Mat& b)
{
    // Pictures of different size or type cannot be subtracted. The huge result fails any limit, so
    // a wrong size shows up as a failed check and not as an exception.
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    // OpenCV evaluates abs(a - b) as one absolute difference. Storing a - b in an 8-bit matrix
    // first would clip the negative values to 0 and hide half of the errors.
    const cv::Scalar d = cv::mean(cv::abs(a - b));
    return (d[0] + d[1] + d[2]) / 3;
}

} // namespace

TEST(USBCamra, CamerasAreTheCaptureNodesWithUpperCaseIds)
{
    // The ids are given in small letters here, while the lists below must show them in capitals.
    FakeCamera document = Camera({{640, 480}});
    document.vid = "0ac8";
    document.pid = "3421";
    document.name = "Desk Camera";
    document.port = "1-2.3";
    FakeCamera second = Camera({{640, 480}});
    second.vid = "3c4d";
    second.pid = "a514";
    second.name = "Side Camera";
    auto devices = Devices({document, second});

    const std::vector<camdev::VideoNode> nodes = camdev::EnumerateVideoNodes(*devices);
    ASSERT_EQ(nodes.size(), 2u);  // the metadata nodes video1 and video3 are no cameras
    EXPECT_EQ(nodes[0].node, "/dev/video0");
    EXPECT_EQ(nodes[0].vid, L"0AC8");
    EXPECT_EQ(nodes[1].node, "/dev/video2");
    EXPECT_EQ(nodes[1].pid, L"A514");

    CUSBCamra camera(devices);
    // Two cameras with 8 id characters each and the terminating zero make 17. With room for only
    // 16 the call returns -2.
    wchar_t ids[17];
    EXPECT_EQ(camera.GetDeviceIdList(ids, 17), 2);
    EXPECT_EQ(std::wstring(ids), L"0AC834213C4DA514");
    EXPECT_EQ(camera.GetDeviceIdList(ids, 16), -2);  // no room for the terminating zero

    struct Case {
        const char* name;
        int got, expected;
    };
    // The lookups run while this table is built. They answer 1 for found, 0 for not found and -1
    // for a null id; ids match in any case, but names must match exactly.
    const Case cases[] = {
        {"ids in any case", camera.FindDeviceByVidPid(L"0ac8", L"3421"), 1},
        {"unknown ids", camera.FindDeviceByVidPid(L"0AC8", L"3422"), 0},
        {"null id", camera.FindDeviceByVidPid(nullptr, L"3421"), -1},
        {"port tail", camera.FindDeviceByPath(L"0AC8", L"3421", L"1-2.3"), 1},
        {"other port", camera.FindDeviceByPath(L"0AC8", L"3421", L"1-2.4"), 0},
        {"name", camera.FindDeviceByName(L"Side Camera"), 1},
        {"name differs in case", camera.FindDeviceByName(L"side camera"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;

    wchar_t name[32];
    EXPECT_TRUE(camera.GetDeviceNameByVidPid(L"3C4D", L"A514", 0, name, 32));
    EXPECT_EQ(std::wstring(name), L"Side Camera");
    // "Side Camera" has 11 characters and needs 12 with its terminator. The call fails and leaves
    // an empty string, not a shortened name.
    EXPECT_FALSE(camera.GetDeviceNameByVidPid(L"3C4D", L"A514", 0, name, 11));  // too long for the buffer
    EXPECT_EQ(name[0], L'\0');
}

// Asks for a size before set-up and checks which of the camera's own sizes is chosen. The choice
// goes by the number of pixels, not by width or height.
TEST(USBCamra, SetupChoosesTheSizeNearestTheRequestedArea)
{
    const std::vector<cv::Size> sizes = {{640, 480}, {1280, 720}, {1280, 960}};
    struct Case {
        const char* name;
        FakeCamera camera;
        int formatCode;
        cv::Size requested;  // -1 x -1: none
        camdev::PixelFormat expected;
    };
    // This camera reports a range of sizes instead of a list. Only the two ends count as
    // candidates, so 1500x1000 (1,500,000 pixels) goes to 1600x1200 (1,920,000) and not to 320x240
    // (76,800).
    FakeCamera stepwise = Camera({{320, 240}, {1600, 1200}});
    stepwise.stepwiseSizes = true;
    // In the first case 1000x700 is 700,000 pixels. 1280x720 is 221,600 away, 640x480 is 392,800
    // and 1280x960 is 528,800, so the middle one wins. In the tie both sizes have 10,000 pixels
    // and the earlier entry is kept.
    const Case cases[] = {
        {"nearest by area", Camera(sizes), FORMAT_YUY2, {1000, 700}, {V4L2_PIX_FMT_YUYV, 1280, 720}},
        {"exact", Camera(sizes), FORMAT_YUY2, {1280, 960}, {V4L2_PIX_FMT_YUYV, 1280, 960}},
        {"none requested: the first", Camera(sizes), FORMAT_YUY2, {-1, -1}, {V4L2_PIX_FMT_YUYV, 640, 480}},
        {"a tie goes to the first", Camera({{100, 100}, {50, 200}}), FORMAT_YUY2, {100, 100}, {V4L2_PIX_FMT_YUYV, 100, 100}},
        {"MJPG sizes in MJPG mode", Camera({{640, 480}}, sizes), FORMAT_MJPG, {1000, 700}, {V4L2_PIX_FMT_MJPEG, 1280, 720}},
        {"MJPG mode without MJPG keeps the camera's format", Camera(sizes), FORMAT_MJPG, {1280, 960},
         {V4L2_PIX_FMT_YUYV, 640, 480}},
        {"a range counts as its ends", stepwise, FORMAT_YUY2, {1500, 1000}, {V4L2_PIX_FMT_YUYV, 1600, 1200}},
    };
    for (const Case& c : cases) {
        auto devices = Devices({c.camera});
        CUSBCamra camera(devices);
        // Mode and size are given before there is a camera; they take effect in SetupVideo below.
        camera.SetMJPGMode(c.formatCode);
        if (c.requested.width >= 0) {
            EXPECT_EQ(camera.SetResolution(c.requested.width, c.requested.height), S_OK) << c.name;
        }
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK) << c.name;
        EXPECT_EQ(camera.GetState(), SOURCE_STOPPED) << c.name;
        // The format is read from the device first and then asked of the source, so a source that
        // only remembers what it wanted would be caught.
        const camdev::PixelFormat set = devices->CurrentFormat(0);
        EXPECT_EQ(set.fourcc, c.expected.fourcc) << c.name;
        EXPECT_EQ(cv::Size(set.width, set.height), cv::Size(c.expected.width, c.expected.height)) << c.name;
        int width = 0, height = 0;
        camera.GetCurrentResolution(&width, &height);
        EXPECT_EQ(cv::Size(width, height), cv::Size(c.expected.width, c.expected.height)) << c.name;
    }
}

// Asks about sizes, formats and controls without any SetupVideo. The first camera asked about
// becomes the source's own, and later questions about other cameras must not change that.
TEST(USBCamra, SizeAndFormatQuestionsAboutAnyCamera)
{
    FakeCamera first = Camera({{640, 480}, {1280, 720}}, {{1920, 1080}});
    FakeCamera second = Camera({{320, 240}});
    second.pid = "3422";
    auto devices = Devices({first, second});

    // A fresh source adopts the camera it is first asked about ...
    CUSBCamra probe(devices);
    EXPECT_EQ(probe.GetDeviceResolutionCount(L"0AC8", L"3421", 0), 2);
    int width = 0, height = 0;
    EXPECT_EQ(probe.GetResolutionAt(1, &width, &height), 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(1280, 720));
    EXPECT_EQ(probe.GetResolutionAt(2, &width, &height), -1);
    // The list starts with a stray entry, to show that the call replaces the contents and does not
    // add to them.
    std::vector<int> formats{7};
    EXPECT_TRUE(probe.GetFormatList(formats));
    EXPECT_EQ(formats, (std::vector<int>{FORMAT_YUY2, FORMAT_MJPG}));
    long min, max, step, def, flags;
    // Works without a set-up because the question for the sizes above has already bound the source
    // to the first camera.
    EXPECT_EQ(probe.GetVideoProcAmpRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &flags), S_OK);

    // ... and answers about others without giving it up.
    EXPECT_EQ(probe.GetDeviceResolutionAt(L"0AC8", L"3422", 0, 0, &width, &height), 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(320, 240));
    // An unknown camera gives -3, unlike the -1 for an index past the end of a known camera's
    // list.
    EXPECT_EQ(probe.GetDeviceResolutionAt(L"0AC8", L"9999", 0, 0, &width, &height), -3);
    // The last argument picks among cameras with equal ids. There is only one 3421, so number 1
    // has no sizes.
    EXPECT_EQ(probe.GetDeviceResolutionCount(L"0AC8", L"3421", 1), 0);
    // Still the two YUY2 sizes of the first camera; the second one asked about in between has only
    // one. After the switch to MJPG the count follows that format's list, which has one entry.
    EXPECT_EQ(probe.GetResolutionCount(), 2);
    probe.SetMJPGMode(FORMAT_MJPG);
    EXPECT_EQ(probe.GetResolutionCount(), 1);

    EXPECT_TRUE(probe.HasStillPin(L"0AC8", L"3422", 0));
    EXPECT_FALSE(probe.HasStillPin(L"0AC8", L"3422", 1));

    // A source that has not been asked about any camera has no controls to read, which is
    // E_POINTER and not E_FAIL.
    CUSBCamra unbound(devices);
    long value = 0;
    EXPECT_EQ(unbound.GetVideoProcAmp(VideoProcAmp_Brightness, &value, &flags), E_POINTER);
}

TEST(USBCamra, PropertiesSnapToTheirStepOrFallBackToTheDefault)
{
    // One property set on a camera with one control, and perhaps a second control that switches
    // the first to automatic. The caller's value, the device's value and the companion are checked
    // separately because they can differ.
    struct Case {
        const char* name;
        FakeControl control;
        FakeControl companion;  // id 0: none
        long value;
        HRESULT result;
        long writtenBack;       // what the caller's value holds afterwards
        int device;             // what the camera holds
        int companionValue;     // what the companion holds (ignored without one)
    };
    // The numbers are minimum, maximum, step and default.
    const FakeControl brightness{V4L2_CID_BRIGHTNESS, 0, 255, 10, 130};
    const FakeControl gain{V4L2_CID_GAIN, 0, 100, 5, 20};
    const FakeControl autoGain{V4L2_CID_AUTOGAIN, 0, 1, 1, 0, V4L2_CTRL_TYPE_BOOLEAN};
    // A value in range is rounded down to its step and written back: 57 with step 10 becomes 50,
    // and 33 with step 5 becomes 30. A value out of range still returns S_OK and leaves the
    // caller's number alone, but the camera gets its default, 130 or 20, and the companion is
    // turned on. A step of 0 must not be divided by.
    const Case cases[] = {
        {"snapped down to a step", brightness, {}, 57, S_OK, 50, 50, 0},
        {"above the range: the default", brightness, {}, 300, S_OK, 300, 130, 0},
        {"below the range: the default", brightness, {}, -1, S_OK, -1, 130, 0},
        {"a step of 0 sets the value as it is", {V4L2_CID_BRIGHTNESS, 0, 255, 0, 128}, {}, 57, S_OK, 57, 57, 0},
        {"in range: manual", gain, autoGain, 33, S_OK, 30, 30, 0},
        {"out of range: default and automatic", gain, autoGain, 101, S_OK, 101, 20, 1},
    };
    for (const Case& c : cases) {
        FakeCamera model = Camera({{640, 480}});
        model.controls = {c.control};
        if (c.companion.id)
            model.controls.push_back(c.companion);
        auto devices = Devices({model});
        CUSBCamra camera(devices);
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK) << c.name;
        const long property = c.control.id == V4L2_CID_GAIN ? VideoProcAmp_Gain : VideoProcAmp_Brightness;
        // A copy, because the call may write the rounded value back through the pointer.
        long value = c.value;
        EXPECT_EQ(camera.SetVideoProcAmp(property, &value), c.result) << c.name;
        EXPECT_EQ(value, c.writtenBack) << c.name;
        EXPECT_EQ(devices->ControlValue(0, c.control.id), c.device) << c.name;
        long got = 0, flags = 0;
        EXPECT_EQ(camera.GetVideoProcAmp(property, &got, &flags), S_OK) << c.name;
        EXPECT_EQ(got, c.device) << c.name;
        if (c.companion.id) {
            EXPECT_EQ(devices->ControlValue(0, c.companion.id), c.companionValue) << c.name;
            // The flags that are read back follow the companion: manual after a value in range,
            // automatic after the fallback.
            EXPECT_EQ(flags, c.companionValue ? PropertyFlags_Auto : PropertyFlags_Manual) << c.name;
        }
    }
}

// Exposure speaks log2 seconds to the program and 100 us units to the camera.
TEST(USBCamra, ExposureIsGivenInLog2Seconds)
{
    FakeCamera model = Camera({{640, 480}});
    FakeCamera autoOnly = model;  // offers "auto" instead of "aperture priority"
    // Both cameras keep the same ids, so the cases below pick one by the last argument of
    // SetupVideo. The menu mask leaves out aperture priority, and choosing it on this camera would
    // not be possible.
    for (FakeControl& c : autoOnly.controls)
        if (c.id == V4L2_CID_EXPOSURE_AUTO) {
            c.defaultValue = V4L2_EXPOSURE_AUTO;
            c.menuItems = (1u << V4L2_EXPOSURE_AUTO) | (1u << V4L2_EXPOSURE_MANUAL);
        }
    auto devices = Devices({model, autoOnly});
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    long min, max, step, def, flags;
    ASSERT_EQ(camera.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags), S_OK);
    // 3..2047 units: 0.3 ms .. 205 ms; the default 250 units is 25 ms.
    EXPECT_EQ(min, -12);
    // The limits are rounded to the nearest whole power. log2 of 0.0003 s is -11.7 and gives -12,
    // log2 of 0.2047 s is -2.3 and gives -2, and log2 of 0.025 s is -5.3 and gives -5.
    EXPECT_EQ(max, -2);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(def, -5);
    EXPECT_EQ(flags, PropertyFlags_Auto | PropertyFlags_Manual);

    struct Case {
        const char* name;
        int camera;
        long value;
        int units;
        int mode;
    };
    // 2^-3 s is 0.125 s or 1250 units, and 2^-10 s is 9.8 units, rounded to 10. 2^-12 s would be
    // 2.4 units, below the camera's least, so 3 is set. A value above -2 turns on the automatic
    // mode and puts the time back to its default of 250.
    const Case cases[] = {
        {"1/8 s", 0, -3, 1250, V4L2_EXPOSURE_MANUAL},
        {"1/1024 s", 0, -10, 10, V4L2_EXPOSURE_MANUAL},
        {"the lowest step is held at the camera's least", 0, -12, 3, V4L2_EXPOSURE_MANUAL},
        {"above the range: automatic", 0, 10, 250, V4L2_EXPOSURE_APERTURE_PRIORITY},
        {"automatic where the camera has only full auto", 1, 10, 250, V4L2_EXPOSURE_AUTO},
    };
    for (const Case& c : cases) {
        CUSBCamra source(devices);
        ASSERT_EQ(source.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, c.camera), S_OK) << c.name;
        EXPECT_EQ(source.SetCameraControl(CameraControl_Exposure, c.value), S_OK) << c.name;
        EXPECT_EQ(devices->ControlValue(c.camera, V4L2_CID_EXPOSURE_ABSOLUTE), c.units) << c.name;
        EXPECT_EQ(devices->ControlValue(c.camera, V4L2_CID_EXPOSURE_AUTO), c.mode) << c.name;
        long value = 0;
        EXPECT_EQ(source.GetCameraControl(CameraControl_Exposure, &value, &flags), S_OK) << c.name;
        EXPECT_EQ(flags, c.mode == V4L2_EXPOSURE_MANUAL ? PropertyFlags_Manual : PropertyFlags_Auto) << c.name;
        // The value is compared only where it was set by hand and not held at the limit; in
        // automatic mode the number that was asked for is not what the camera holds.
        if (c.mode == V4L2_EXPOSURE_MANUAL && c.value > -12) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

TEST(USBCamra, PropertiesWithoutAControlFail)
{
    FakeCamera model = Camera({{640, 480}});
    // Brightness is the only control left, so each call below asks for something that this camera
    // or the source does not have.
    model.controls = {{V4L2_CID_BRIGHTNESS, 0, 255, 1, 128}};
    auto devices = Devices({model});
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    long value = 1, flags = 0, min, max, step, def;
    EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_ColorEnable, &value), E_FAIL);
    EXPECT_EQ(camera.SetVideoProcAmp(VideoProcAmp_Hue, &value), E_FAIL);  // the camera has none
    EXPECT_EQ(camera.SetVideoProcAmp(42, &value), E_FAIL);
    EXPECT_EQ(camera.SetCameraControl(CameraControl_Roll, 1), E_FAIL);
    EXPECT_EQ(camera.GetCameraControl(CameraControl_Focus, &value, &flags), E_FAIL);
    EXPECT_EQ(camera.GetCameraControlRange(CameraControl_Zoom, &min, &max, &step, &def, &flags), E_FAIL);
    // The failed reads and writes have left the caller's variable as it was.
    EXPECT_EQ(value, 1);
}

// The first two MJPG frames after a set-up are dropped, no YUY2 frame is;
// a frame arriving while the sink still holds the last one is dropped too.
TEST(USBCamra, FramesReachTheSinkAfterTheWarmUpAndOnlyWhenItIsFree)
{
    struct Case {
        const char* name;
        FakeCamera camera;
        int formatCode;
        long firstInSink;
        MediaSubtype subtype;
    };
    // The third value is the number of the first frame that may reach the sink: 2 for MJPG, where
    // frames 0 and 1 are dropped, and 0 for YUY2.
    const Case cases[] = {
        {"MJPG", Camera({}, {{320, 240}}), FORMAT_MJPG, 2, MEDIASUBTYPE_MJPG},
        {"YUY2", Camera({{320, 240}}), FORMAT_YUY2, 0, MEDIASUBTYPE_YUY2},
    };
    for (const Case& c : cases) {
        auto devices = Devices({c.camera});
        CUSBCamra camera(devices);
        camera.SetMJPGMode(c.formatCode);
        CFrameBuffer sink;
        for (int round = 0; round < 2; ++round) {  // the warm-up starts again at every set-up
            ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK) << c.name;
            // In the second round the sink still holds the frame of the first one. Without this it
            // would count as full and no new frame could enter.
            sink.MarkTaken();
            camera.SetFrameSink(&sink);
            ASSERT_TRUE(camera.Run()) << c.name;
            EXPECT_EQ(camera.GetState(), SOURCE_RUNNING) << c.name;
            ASSERT_TRUE(devices->WaitForFrames(0, c.firstInSink + 4, kPatience)) << c.name;
            ASSERT_TRUE(WaitUntil([&] { return sink.IsFilled(); }, kPatience)) << c.name;
            // Never taken: every later frame found the sink full.
            ASSERT_TRUE(devices->WaitForFrames(0, c.firstInSink + 8, kPatience)) << c.name;
            // Stopped before the sink is read, so that the stream is no longer at work while the
            // frame is checked.
            EXPECT_TRUE(camera.Stop()) << c.name;
            EXPECT_EQ(camera.GetState(), SOURCE_STOPPED) << c.name;
            // The number is carried in the frame itself. The first accepted frame is still there
            // although at least eight more were sent, so none of them overwrote it. Equal numbers
            // in both rounds show that the count starts again.
            EXPECT_EQ(FakeDevice::FrameSequence(sink.data, static_cast<std::size_t>(sink.length)), c.firstInSink)
                << c.name;
            EXPECT_EQ(sink.subtype, c.subtype) << c.name;
            EXPECT_EQ(cv::Size(sink.width, sink.height), cv::Size(320, 240)) << c.name;
        }
        if (c.subtype == MEDIASUBTYPE_MJPG) {
            const cv::Mat picture = Picture(sink);
            // The limit of 8 grey levels leaves room for JPEG loss but not for a wrong picture.
            EXPECT_LT(MeanDifference(picture, FakeDevice::Scene({320, 240})), 8.0);
        }
    }
}

// A still is taken in the largest size of either format, even when the preview runs in a smaller
// one, and the preview is restored afterwards.
TEST(USBCamra, StillsComeAtTheLargestSizeTurnedByTheRotation)
{
    testsupport::NeedGuiApplication();
    struct Case {
        const char* name;
        FakeCamera camera;
        int rotation;
        cv::Size still;     // before turning
        bool running;       // the camera ran before the still
    };
    // Both formats reach 320x240 in the first case, and MJPG is preferred. In the last case YUY2
    // has 76,800 pixels against 30,000 for MJPG, so size goes before format. In each case the
    // preview starts at 160x120, the first YUY2 size.
    const Case cases[] = {
        {"MJPG preferred at the largest size", Camera({{160, 120}, {320, 240}}, {{160, 120}, {320, 240}}), 0,
         {320, 240}, true},
        {"a quarter turn clockwise", Camera({{160, 120}}, {{200, 150}}), 90, {200, 150}, true},
        {"three quarters", Camera({{160, 120}}, {{200, 150}}), 270, {200, 150}, false},
        {"YUY2 when it is larger", Camera({{160, 120}, {320, 240}}, {{200, 150}}), 180, {320, 240}, true},
    };
    for (const Case& c : cases) {
        auto devices = Devices({c.camera});
        CUSBCamra camera(devices);
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, true, 0), S_OK) << c.name;
        camera.SetRotation(c.rotation);
        if (c.running) {
            ASSERT_TRUE(camera.Run()) << c.name;
        }
        const cv::Mat still = camera.GrabStillImage();
        ASSERT_FALSE(still.empty()) << c.name;
        cv::Mat expected = FakeDevice::Scene(c.still);
        // The source turns clockwise by the given degrees, so 270 is a quarter turn the other way
        // for OpenCV.
        if (c.rotation != 0) {
            const cv::RotateFlags turn = c.rotation == 90    ? cv::ROTATE_90_CLOCKWISE
                                         : c.rotation == 180 ? cv::ROTATE_180
                                                             : cv::ROTATE_90_COUNTERCLOCKWISE;
            cv::rotate(expected, expected, turn);
        }
        EXPECT_LT(MeanDifference(still, expected), 8.0) << c.name;
        // Back to the preview format, running again only when it ran before.
        const camdev::PixelFormat after = devices->CurrentFormat(0);
        EXPECT_EQ(cv::Size(after.width, after.height), cv::Size(160, 120)) << c.name;
        EXPECT_EQ(camera.GetState(), c.running ? SOURCE_RUNNING : SOURCE_STOPPED) << c.name;
        // Asked of the device as well, since the source's own state could claim a stream that was
        // not restarted.
        EXPECT_EQ(devices->Streaming(0), c.running) << c.name;
    }
}

TEST(USBCamra, AStillThatNeverComesTimesOutWhileEventsAreServed)
{
    testsupport::NeedGuiApplication();
    auto devices = Devices({Camera({{160, 120}}, {{320, 240}})});
    // The fault stops only the still; preview frames go on, which the checks after the timeout
    // depend on.
    FakeFaults faults;
    faults.stillNeverComes = true;
    devices->SetFaults(0, faults);
    testsupport::RecordingNotifier notifier;
    capturetest::MessageCatcher owner;
    CUSBCamra camera(devices);
    // Shortens the wait, which would otherwise last for the full default timeout.
    camera.SetStillTimeout(std::chrono::milliseconds(300));
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, &owner, true, 0), S_OK);
    ASSERT_TRUE(camera.Run());
    // An event served during the wait; it may not rebuild the camera under the
    // still (a size other than the one it has would).
    HRESULT duringWait = S_OK;
    // Runs as soon as GrabStillImage serves events. The result starts as S_OK, so the check for
    // E_UNEXPECTED also proves that the event was served during the wait.
    QTimer::singleShot(0, [&] { duringWait = camera.SetResolution(320, 240); });
    EXPECT_TRUE(camera.GrabStillImage().empty());
    EXPECT_EQ(duringWait, E_UNEXPECTED);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Time Out");
    // The preview goes on, and the button asks for captures again.
    EXPECT_EQ(camera.GetState(), SOURCE_RUNNING);
    EXPECT_TRUE(devices->Streaming(0));
    ASSERT_TRUE(devices->WaitForFrames(0, 2, kPatience));
    // A still left pending after the timeout would swallow this press, because a button asks for a
    // capture only when none is under way.
    devices->PressButton(0);
    EXPECT_TRUE(capturetest::ServeEventsUntil([&] { return !owner.messages.empty(); }, kPatience));
}

TEST(USBCamra, TheCameraButtonAsksTheOwnerForACapture)
{
    testsupport::NeedGuiApplication();
    auto devices = Devices({Camera({{320, 240}})});
    capturetest::MessageCatcher owner;
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, &owner, true, 0), S_OK);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(devices->WaitForFrames(0, 2, kPatience));  // the stream watches the button now
    devices->PressButton(0);
    EXPECT_TRUE(capturetest::ServeEventsUntil([&] { return !owner.messages.empty(); }, kPatience));
    // One press gives exactly one message.
    EXPECT_EQ(owner.messages, std::vector<unsigned>{WM_DEVICE_CAPTURE});
}

TEST(USBCamra, AnUnpluggedCameraIsReportedOnce)
{
    auto devices = Devices({Camera({{320, 240}})});
    CUSBCamra camera(devices);
    int state = -1;
    long code = -1;
    // False means that there is nothing to poll. With a camera set up the call returns true even
    // when no event has happened, and the state then says none.
    EXPECT_FALSE(camera.PollGraphEvent(&state, &code));  // nothing set up: no event channel
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    ASSERT_TRUE(camera.Run());
    EXPECT_TRUE(camera.PollGraphEvent(&state, &code));
    EXPECT_EQ(state, GRAPH_EVENT_NONE);
    devices->Unplug(0);
    // The stream notices the loss in its own time, so the test polls until the event appears.
    EXPECT_TRUE(WaitUntil(
        [&] { return camera.PollGraphEvent(&state, &code) && state == GRAPH_EVENT_DEVICE_REMOVED; }, kPatience));
    EXPECT_EQ(code, 0x1F);
    // Reading the event removes it, so a caller that polls in a loop is told only once.
    EXPECT_TRUE(camera.PollGraphEvent(&state, &code));
    EXPECT_EQ(state, GRAPH_EVENT_NONE);
    EXPECT_FALSE(camera.Run());  // it cannot stream any more
    testsupport::RecordingNotifier notifier;
    EXPECT_TRUE(camera.GrabStillImage().empty());
    // A camera that is gone ends in the same message as one that never delivers.
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Time Out");
}

TEST(USBCamra, ARebuildAnswersTheSetupsResult)
{
    struct Case {
        const char* name;
        bool unplug;
        // The request number of the call that is to fail; 0 lets them all succeed.
        unsigned long failing;  // an ioctl the camera refuses
        bool byIndex;           // SetFormatIndex instead of SetResolution
        HRESULT result;
        int state;
    };
    const Case cases[] = {
        {"rebuilt", false, 0, false, S_OK, SOURCE_STOPPED},
        {"rebuilt by index", false, 0, true, S_OK, SOURCE_STOPPED},
        {"camera gone", true, 0, false, S_FALSE, SOURCE_NOT_SET_UP},
        {"format unreadable", false, VIDIOC_G_FMT, false, E_FAIL, SOURCE_NOT_SET_UP},
        {"format unreadable, by index", false, VIDIOC_G_FMT, true, E_FAIL, SOURCE_NOT_SET_UP},
    };
    for (const Case& c : cases) {
        auto devices = Devices({Camera({{160, 120}, {320, 180}})});
        CUSBCamra camera(devices);
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK) << c.name;
        // The stream runs before the size changes. A successful rebuild still ends up stopped, and
        // it is up to the caller to run it again.
        ASSERT_TRUE(camera.Run()) << c.name;
        if (c.unplug)
            devices->Unplug(0);
        FakeFaults faults;
        faults.failIoctl = c.failing;
        // Set only after the first set-up has succeeded, so the failure hits the rebuild.
        devices->SetFaults(0, faults);
        // Index 1 is 320x180 in the camera's list, so both calls ask for the same size. A missing
        // camera gives S_FALSE and a refused call E_FAIL, and both leave the source not set up.
        EXPECT_EQ(c.byIndex ? camera.SetFormatIndex(1) : camera.SetResolution(320, 180), c.result) << c.name;
        EXPECT_EQ(camera.GetState(), c.state) << c.name;
        if (c.result == S_OK) {
            const camdev::PixelFormat set = devices->CurrentFormat(0);
            EXPECT_EQ(cv::Size(set.width, set.height), cv::Size(320, 180)) << c.name;
        }
    }
}

// The recording command sets a camera back to its size after a recording;
// the size it already has must leave it streaming, not stopped.
TEST(USBCamra, TheSizeItHasLeavesARunningCameraRunning)
{
    struct Case {
        const char* name;
        bool byIndex;
    };
    const Case cases[] = {{"same size", false}, {"same index", true}};
    for (const Case& c : cases) {
        auto devices = Devices({Camera({{160, 120}, {320, 180}})});
        CUSBCamra camera(devices);
        // Asked for before set-up, so the camera starts at 320x180. The same request made later,
        // while it runs, then changes nothing and must not rebuild the stream.
        ASSERT_EQ(camera.SetResolution(320, 180), S_OK) << c.name;
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK) << c.name;
        CFrameBuffer sink;
        camera.SetFrameSink(&sink);
        ASSERT_TRUE(camera.Run()) << c.name;
        ASSERT_TRUE(devices->WaitForFrames(0, 2, kPatience)) << c.name;
        EXPECT_EQ(c.byIndex ? camera.SetFormatIndex(1) : camera.SetResolution(320, 180), S_OK) << c.name;
        EXPECT_EQ(camera.GetState(), SOURCE_RUNNING) << c.name;
        EXPECT_TRUE(devices->Streaming(0)) << c.name;
        // Frames keep coming: the sink fills again once taken.
        ASSERT_TRUE(WaitUntil([&] { return sink.IsFilled(); }, kPatience)) << c.name;
        sink.MarkTaken();
        EXPECT_TRUE(WaitUntil([&] { return sink.IsFilled(); }, kPatience)) << c.name;
        // The camera is still streaming and the sink, declared after it, is destroyed first.
        // Detaching it here keeps the stream from writing into a sink that is gone.
        camera.SetFrameSink(nullptr);
    }
}

TEST(USBCamra, ASecondSetupReleasesTheRunningStreamAndLeavesItStopped)
{
    auto devices = Devices({Camera({{320, 240}})});
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    ASSERT_TRUE(camera.Run());
    ASSERT_TRUE(devices->WaitForFrames(0, 2, kPatience));
    // Set up again without a Stop. The old stream and its buffers have to be released first, and
    // the new one waits for its own Run.
    EXPECT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    EXPECT_EQ(camera.GetState(), SOURCE_STOPPED);
    EXPECT_FALSE(devices->Streaming(0));
    EXPECT_TRUE(camera.Run());  // the old buffers are gone, so it can stream again
}

// Goes through the ways in which a set-up finds no camera, then shows that the same source can
// still be set up.
TEST(USBCamra, SetupFailsCleanlyWithoutACamera)
{
    auto devices = Devices({Camera({{320, 240}})});
    CUSBCamra camera(devices);
    // A null id with no name to fall back on is an error of the caller, E_POINTER; ids that match
    // nothing give S_FALSE.
    EXPECT_EQ(camera.SetupVideo(nullptr, L"3421", nullptr, nullptr, false, 0), E_POINTER);
    EXPECT_EQ(camera.SetupVideo(L"0AC8", L"9999", nullptr, nullptr, false, 0), S_FALSE);
    EXPECT_EQ(camera.GetState(), SOURCE_NOT_SET_UP);
    EXPECT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 1), S_FALSE);  // only one such camera
    // Without a set-up these calls report failure or an empty picture, and no order of calls
    // before them is needed.
    EXPECT_FALSE(camera.Run());
    EXPECT_FALSE(camera.Stop());
    EXPECT_TRUE(camera.GrabStillImage().empty());
    // Null ids are accepted when a name is given, and the failed attempts before do not stand in
    // the way.
    EXPECT_EQ(camera.SetupVideo(nullptr, nullptr, L"Fake Camera", nullptr, false, 0), S_OK);  // by name
}

TEST(USBCamra, DestroyingAStreamingCameraEndsItsStream)
{
    testsupport::NeedGuiApplication();
    auto devices = Devices({Camera({{320, 240}})});
    // The sink lives outside the block, so it is still there for as long as the camera can write
    // to it.
    CFrameBuffer sink;
    {
        CUSBCamra camera(devices);
        capturetest::MessageCatcher owner;
        ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, &owner, true, 0), S_OK);
        camera.SetFrameSink(&sink);
        ASSERT_TRUE(camera.Run());
        ASSERT_TRUE(devices->WaitForFrames(0, 3, kPatience));
    }
    // No Stop was called, so the destructor alone has ended the stream. The device can still be
    // asked because the test holds a share of it.
    EXPECT_FALSE(devices->Streaming(0));
}
