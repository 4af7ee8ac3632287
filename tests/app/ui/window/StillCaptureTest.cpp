// A capture with still capture on: the still is taken on the GUI thread,
// which drives every camera, while the capture worker waits for it; what the
// user asks of the camera during the still's wait runs once it has come.
// Also run under ThreadSanitizer.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include "app/ui/CaptureTestSupport.h"
#include "support/EventPump.h"

namespace fakes {
namespace {

// How long the fake still keeps its caller in an event loop, as a camera
// switching to its still size does.
constexpr int kStillWaitMs = 300;

TEST_F(CaptureTest, ModeSwitchDuringTheStillWaitsForIt)
{
    PortraitCamera();
    StartWith(DeskWithPages(1));
    dlg->settings.StillCapture = true;  // start-up switched it off
    FakeController* doc = Fake(dlg->docCamera);
    const std::thread::id gui = std::this_thread::get_id();
    CLumicorDlg* window = dlg.get();
    doc->onStill = [window] {
        // The user presses "切换" while the camera takes its still.
        QTimer::singleShot(0, window, [window] { window->OnBnClickedSwitch(); });
        QEventLoop wait;
        QTimer::singleShot(kStillWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    };
    doc->calls.clear();
    dlg->OnBnClickedCapture();
    WaitIdle();

    EXPECT_EQ(doc->stillThread, gui);
    const auto& calls = doc->calls;
    const auto begin = std::find(calls.begin(), calls.end(), "GrabStill");
    const auto end = std::find(calls.begin(), calls.end(), "StillDone");
    ASSERT_TRUE(begin != calls.end() && end != calls.end());
    EXPECT_EQ(std::find_if(begin, end, [](const std::string& c) { return c == "Stop" || c == "Run"; }), end)
        << "the camera was driven during its still";
    // The switch ran once the still had come, and the capture was saved.
    EXPECT_EQ(dlg->settings.DeviceMode, 1);
    EXPECT_NE(std::find(end, calls.end(), "Stop"), calls.end());
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(dlg->counter, 2u);
}

// The camera's own controls pressed while it takes its still: the stream-
// format page, the exposure slider and its automatic box, the focus button
// and the focus kept after its automatic run wait until the still has come.
TEST_F(CaptureTest, CameraControlsDuringTheStillWaitForIt)
{
    using namespace std::chrono_literals;
    // The automatic focus runs half the configured width in milliseconds.
    constexpr int kLongFocusWidth = 4000;
    constexpr auto kLongFocus = 2000ms;
    struct Case {
        const char* name;
        std::function<void(CLumicorDlg&)> before;  // pressed before the capture
        std::function<void(CLumicorDlg&)> during;  // pressed while the still is taken
        const char* call;                          // what then reaches the camera
    };
    const Case cases[] = {
        {"focus kept after its automatic run", [](CLumicorDlg& w) { w.OnBnClickedAutoFocus(); }, nullptr,
         "SetCameraControl 6 50"},
        {"stream-format page", nullptr, [](CLumicorDlg& w) { w.OnShowPinProperties(); }, "PinPage"},
        {"exposure slider", nullptr, [](CLumicorDlg& w) { w.exposureSlider->setValue(-2); },
         "SetCameraControl 4 -5"},
        {"automatic exposure", nullptr,
         [](CLumicorDlg& w) {
             w.CheckControl(CLumicorDlg::IDC_AUTO_EXPOSURE, true);
             w.OnBnClickedAutoExposure();
         },
         "SetCameraControl 4 0"},
        {"focus", nullptr, [](CLumicorDlg& w) { w.OnBnClickedAutoFocus(); }, "SetCameraControl 6 110"},
    };
    factory->scripts[kDocVid].cameraControls[6] = {0, 100, 1, 50, 3};
    StartWith(DeskWithPages(1), "", "[Camera]\nAutoExposure=false\nExposure=-6\n");
    // Discovery's model 5 focuses; still capture is on.
    dlg->settings.DocCamera.DeviceType = 5;
    dlg->settings.StillCapture = true;
    FakeController* doc = Fake(dlg->docCamera);
    CLumicorDlg* window = dlg.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->calls.clear();
        auto pressed = std::chrono::steady_clock::now();
        if (c.before) {
            const int width = dlg->settings.DocCamera.FrameWidth;
            dlg->settings.DocCamera.FrameWidth = kLongFocusWidth;
            pressed = std::chrono::steady_clock::now();
            c.before(*dlg);
            dlg->settings.DocCamera.FrameWidth = width;
        }
        bool stillInTime = true;
        doc->onStill = [&] {
            if (c.during) {
                QTimer::singleShot(0, window, [&] { c.during(*window); });
                QEventLoop wait;
                QTimer::singleShot(kStillWaitMs, &wait, &QEventLoop::quit);
                wait.exec();
            } else {
                // The automatic focus ends while the camera takes its still.
                stillInTime = std::chrono::steady_clock::now() - pressed < kLongFocus;
                testsupport::PumpUntil([] { return false; },
                                       std::chrono::duration_cast<std::chrono::milliseconds>(
                                           kLongFocus + 300ms - (std::chrono::steady_clock::now() - pressed)));
            }
        };
        dlg->OnBnClickedCapture();
        WaitIdle();
        const auto& calls = doc->calls;
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] { return std::find(calls.begin(), calls.end(), c.call) != calls.end(); }, 10s))
            << testing::PrintToString(calls);
        const auto begin = std::find(calls.begin(), calls.end(), "GrabStill");
        const auto end = std::find(calls.begin(), calls.end(), "StillDone");
        ASSERT_TRUE(begin != calls.end() && end != calls.end());
        EXPECT_EQ(std::find_if(begin, end,
                               [](const std::string& call) {
                                   return call.starts_with("SetCameraControl") || call == "PinPage";
                               }),
                  end)
            << "the camera was driven during its still";
        // (A machine so busy that the still began after the automatic focus
        // ended has nothing to show here.)
        if (stillInTime)
            EXPECT_GT(std::find(calls.begin(), calls.end(), c.call), end) << "it ran once the still had come";
    }
    doc->onStill = nullptr;
}

} // namespace
} // namespace fakes
